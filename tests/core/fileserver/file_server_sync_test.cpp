#include "core/app/core_services.h"
#include "core/fileserver/file_server_controller.h"
#include "core/fileserver/sync_orchestrator.h"
#include "core/http/http_errors.h"
#include "core/http/http_request.h"
#include "core/http/http_response.h"
#include "core/relay/peer_candidate_store.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"
#include "core/util/manual_timer_source.h"
#include "core/webdav/webdav_dav_client.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_relay.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace orbvane {
namespace {

using namespace std::chrono_literals;
using test::CoreServicesFixture;
using test::FakeHttpServer;
using test::FakeRelay;
using test::runTask;
using test::TempDir;

// The file servers of other devices behind a bridge: each answers as the
// device the request asks for ("X-Orbvane-Slot-Addr"), with an empty index
// of `version`, or with `status` when that is not 200. With `holdUntil`, the
// first requests wait until that many have arrived. With `offerFile`, the
// index holds one file whose download waits while `holdFile` is set.
// A request still waiting when the peers go (a test that ends while a pass
// runs; the controller stops after them) ends where it waits.
struct FakePeers {
    FakePeers()
    {
        server.on("GET", "/", [this](HttpRequest& request, HttpResponse& response) -> QCoro::Task<void> {
            return answer(request, response);
        });
        server.on("GET", "/held.txt",
                  [this](HttpRequest&, HttpResponse& response) -> QCoro::Task<void> { return answerFile(response); });
    }

    ~FakePeers() { *gone = true; }
    FakePeers(const FakePeers&) = delete;
    FakePeers& operator=(const FakePeers&) = delete;

    QCoro::Task<void> answerFile(HttpResponse& response)
    {
        const std::shared_ptr<const bool> over = gone;
        ++fileRequests;
        while (holdFile) {
            auto waiting = QCoro::sleepFor(5ms);
            co_await std::move(waiting);
            if (*over)
                co_return;
        }
        auto sending = response.send(200, QByteArray("held"), "application/octet-stream");
        co_await std::move(sending);
    }

    QCoro::Task<void> answer(HttpRequest& request, HttpResponse& response)
    {
        const std::shared_ptr<const bool> over = gone;
        const QString slot = QString::fromUtf8(request.headers.value("X-Orbvane-Slot-Addr"));
        const bool versionOnly = request.queryValue(QStringLiteral("ver")) == QLatin1String("1");
        ++(versionOnly ? versionRequests : indexRequests);
        answeredAtArrival.append(answered);
        while (answeredAtArrival.size() < holdUntil && answered == 0) {
            auto waiting = QCoro::sleepFor(5ms);
            co_await std::move(waiting);
            if (*over)
                co_return;
        }
        ++answered;
        if (drip) {
            auto dripping = dripForever(response);
            co_await std::move(dripping);
            co_return;
        }
        if (status != 200) {
            auto refusing = response.send(status);
            co_await std::move(refusing);
            co_return;
        }
        response.setHeader("X-Orbvane-Slot", (identity.isEmpty() ? slot : identity).toUtf8());
        const QString device = slot.section(QLatin1Char('/'), 1);
        auto files = nlohmann::ordered_json::array();
        if (offerFile) {
            // "held" and its SHA-256.
            files.push_back({"held.txt",
                             4,
                             1'000'000,
                             "c20dea4d876b5b8fb0a1814b43017030cea6d4ac30b2d9ae71b404d2faba49b5",
                             {{device.toStdString(), 1}},
                             0,
                             0});
        }
        nlohmann::ordered_json body =
            versionOnly ? nlohmann::ordered_json{{"version", version}}
                        : nlohmann::ordered_json{
                              {"v", 2}, {"version", version}, {"device", device.toStdString()}, {"files", files}};
        auto sending = response.send(200, QByteArray::fromStdString(body.dump()), "application/json");
        co_await std::move(sending);
    }

    // An answer that never ends: a byte now and then, never enough to count.
    QCoro::Task<void> dripForever(HttpResponse& response)
    {
        response.setContentLength(1'000'000);
        try {
            while (true) {
                auto sending = response.write(" ");
                co_await std::move(sending);
                ++dripped;
                auto waiting = QCoro::sleepFor(10ms);
                co_await std::move(waiting);
            }
        } catch (const HttpConnectionClosed&) {
            dripEnded = true;
        }
    }

    QString authority() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }

    FakeHttpServer server;
    int status = 200;
    qint64 version = 5;
    // Empty: the device asked for.
    QString identity;
    qsizetype holdUntil = 0;
    bool offerFile = false;
    bool holdFile = false;
    bool drip = false;
    int dripped = 0;
    bool dripEnded = false;
    int fileRequests = 0;
    int versionRequests = 0;
    int indexRequests = 0;
    int answered = 0;
    QList<int> answeredAtArrival;
    // Set by the destructor; the waiting requests hold it.
    std::shared_ptr<bool> gone = std::make_shared<bool>(false);
};

// A device's server that names itself but sends no index it can use
// (none, or one in a format this version does not read): the pass falls
// back to walking its folder. Our own servers name themselves only along
// with an index, so only a stand-in leads there.
class IndexlessClient : public WebDavDavClient {
public:
    using WebDavDavClient::WebDavDavClient;

    QCoro::Task<std::optional<RemoteIndex>> fetchIndex(QUrl baseUrl, OnDirect, OnSlot onSlot) override
    {
        // "/fs/<token>/<device>/" names the slot meant.
        const QStringList parts = baseUrl.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        onSlot(parts.value(1) + QLatin1Char('/') + parts.value(2));
        co_return std::nullopt;
    }
};

// One slot's controller "peer/d1" on loopback, started, with a TLS relay
// that stands for every relay route, manual time, and bridges to FakePeers
// for the devices a test names.
class FileServerSyncTest : public ::testing::Test {
protected:
    FileServerSyncTest()
    {
        FakeRelay::trustTestCa();
        home.set("HOME", homeDir.path().toUtf8());
        services().reconcileSlots();
        slotId = routing().getOrCreateClientId();
        relay.listen();
        ctrl = startSlot(services(), slotId, "d1", root());
        // The agent's first connection runs a pass of its own; it finds no
        // peers yet and must be over before a test starts its own.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return ctrl->state().syncInfo.kind == SyncInfoKind::noOtherDevices && !ctrl->syncBusy(); }, 20000));
    }
    // A started controller of the account's device `dev` over `folder`,
    // with the app services of the device it runs on.
    std::unique_ptr<FileServerController> startSlot(CoreServices& device, const QString& id, const QString& dev,
                                                    const QString& folder)
    {
        FileServerControllerDeps deps{
            .routing = device.routing(),
            .keychain = device.keychain(),
            .executors = device.executors(),
            .hashCache = device.hashCache(),
            .stateDir = device.paths().stateDir(),
            .messenger = nullptr,
            .onRelayChanged = {},
            .noteError = {},
            .bindAddress = QHostAddress(QHostAddress::LocalHost),
            .clock = clock,
            .timers = timers,
            .fdExhaustion = device.fdExhaustion(),
            .random = device.random(),
            .http = device.http(),
            .restartApp = [](const QString&) { return false; },
            .interfaces = [] { return QList<LocalAddresses::Interface>(); },
            .apiRelay = relay.host(),
            .folderWatchLimit = std::nullopt,
            .syncClient = [this, &device](QString user, QString password,
                                          WebDavDavClientOptions options) -> std::shared_ptr<WebDavDavClient> {
                if (indexless)
                    return std::make_shared<IndexlessClient>(device.http(), device.executors(), user, password,
                                                             options);
                return std::make_shared<WebDavDavClient>(device.http(), device.executors(), user, password, options);
            },
        };
        auto made = std::make_unique<FileServerController>(std::move(deps), id);
        runTask(made->ready());
        runTask(made->setAccount("peer@example.com", "pw234567", dev, "Desk", ""));
        QDir().mkpath(folder);
        runTask(made->setRoot(folder));
        QTcpServer holder;
        holder.listen(QHostAddress::LocalHost, 0);
        const int port = holder.serverPort();
        holder.close();
        runTask(made->setPort(port));
        runTask(made->start());
        return made;
    }
    ~FileServerSyncTest() override { runTask(ctrl->stop()); }

    CoreServices& services() { return fixture.services(); }
    RoutingRepository& routing() { return services().routing(); }
    PreferenceStore& prefs() { return services().preferences(); }
    QString scoped(const QString& key) { return routing().scopedKeyFor(key, slotId); }
    QString root() const { return dataDir.filePath("Files"); }

    void bridge(const QString& dev, const FakePeers& peers)
    {
        ctrl->candidates().noteBridgeEndpoint(dev, peers.authority());
    }
    int relayRequestsFor(const QString& dev) const
    {
        const QByteArray path = "/fs/peer/" + dev.toUtf8() + "/";
        const QList<QByteArray> targets = relay.targets();
        return int(std::count_if(targets.begin(), targets.end(),
                                 [&](const QByteArray& target) { return target.startsWith(path); }));
    }
    SyncInfo sync(const QStringList& peers, bool force = false)
    {
        runTask(ctrl->syncWithDevices(peers, force));
        return ctrl->state().syncInfo;
    }
    // Past the spacing of unforced passes.
    void later(qint64 seconds = 21) { clock.advance(seconds * 1000); }

    CoreServicesFixture fixture;
    TempDir homeDir;
    TempDir dataDir;
    test::ScopedEnv home;
    QString slotId;
    FakeRelay relay;
    ManualClock clock{1'000'000'000};
    // The agents' timers run on a clock of their own, so that moving `clock`
    // over passes and back-off fires none of them.
    ManualClock timerClock{0};
    ManualTimerSource timers{timerClock};
    bool indexless = false;
    std::unique_ptr<FileServerController> ctrl;
};

// --- gates ---------------------------------------------------------------------

TEST_F(FileServerSyncTest, OwnKeyOnlyEndsWithoutTouchingTheSpacing)
{
    FakePeers peers;
    bridge("d2", peers);
    EXPECT_EQ(sync({"d1", "", "d1"}).kind, SyncInfoKind::noOtherDevices);
    EXPECT_EQ(peers.indexRequests, 0);
    EXPECT_EQ(relayRequestsFor("d1"), 0);
    // Right after, an unforced pass still runs: the gate left no mark.
    EXPECT_EQ(sync({"d1", "d2", "d2"}).kind, SyncInfoKind::done);
    EXPECT_EQ(peers.indexRequests, 1);
    EXPECT_EQ(prefs().getStringList(scoped("fs_peer_devices")), QStringList({"d1", "d2", "d2"}));
}

TEST_F(FileServerSyncTest, UnforcedPassesKeepTheirSpacingAndAnEmptyListMeansTheLastOne)
{
    FakePeers peers;
    bridge("d2", peers);
    EXPECT_EQ(sync({"d2"}).kind, SyncInfoKind::done);
    clock.advance(5000);
    sync({});
    EXPECT_EQ(peers.indexRequests, 1);
    EXPECT_EQ(sync({}, true).kind, SyncInfoKind::done);
    EXPECT_EQ(peers.indexRequests, 2);
}

TEST_F(FileServerSyncTest, RemoteAccessOffStopsThePassEvenWithAReachablePeer)
{
    FakePeers peers;
    bridge("d2", peers);
    runTask(ctrl->setRemoteEnabled(false, true));
    EXPECT_EQ(sync({"d2"}, true).kind, SyncInfoKind::needRemoteAccess);
    EXPECT_EQ(peers.indexRequests, 0);
    EXPECT_FALSE(ctrl->syncBusy());
}

// --- probing -------------------------------------------------------------------

TEST_F(FileServerSyncTest, SevenPeersAreProbedAsSixThenOne)
{
    FakePeers peers;
    peers.holdUntil = 6;
    QStringList devices;
    for (int i = 2; i <= 8; ++i) {
        devices.append(QStringLiteral("d%1").arg(i));
        bridge(devices.last(), peers);
    }
    const SyncInfo info = sync(devices);
    EXPECT_EQ(info.kind, SyncInfoKind::done);
    EXPECT_EQ(info.devices, 7);
    EXPECT_EQ(info.byIndex, 7);
    EXPECT_EQ(info.viaBridge, 7);
    // The seventh request came only once the whole first group was answered.
    EXPECT_EQ(peers.answeredAtArrival, QList<int>({0, 0, 0, 0, 0, 0, 6}));
}

TEST_F(FileServerSyncTest, AnUnchangedIndexIsSkippedTenTimesThenFetchedInFull)
{
    FakePeers peers;
    bridge("d2", peers);
    EXPECT_EQ(sync({"d2"}).byIndex, 1);
    EXPECT_EQ(prefs().getInt(scoped("fs_sync_rver_d2")), 5);
    EXPECT_EQ(peers.indexRequests, 1);
    for (int pass = 1; pass <= 10; ++pass) {
        later();
        const SyncInfo info = sync({"d2"});
        EXPECT_EQ(info.kind, SyncInfoKind::done) << pass;
        EXPECT_EQ(info.devices, 1) << pass;
        EXPECT_EQ(info.byIndex, 0) << pass;
    }
    EXPECT_EQ(peers.versionRequests, 10);
    EXPECT_EQ(peers.indexRequests, 1);
    later();
    EXPECT_EQ(sync({"d2"}).byIndex, 1);
    EXPECT_EQ(peers.indexRequests, 2);
    EXPECT_EQ(peers.versionRequests, 10);

    // A version that moved is fetched at once; force never takes the shortcut.
    peers.version = 6;
    later();
    EXPECT_EQ(sync({"d2"}).byIndex, 1);
    EXPECT_EQ(peers.versionRequests, 11);
    EXPECT_EQ(peers.indexRequests, 3);
    EXPECT_EQ(sync({"d2"}, true).byIndex, 1);
    EXPECT_EQ(peers.versionRequests, 11);
    EXPECT_EQ(peers.indexRequests, 4);
}

TEST_F(FileServerSyncTest, AThirdMissBacksOffFor300Seconds)
{
    relay.answer("/fs/peer/d2/", 502);
    const qint64 gaps[] = {61, 121};
    for (const qint64 gap : gaps) {
        EXPECT_EQ(sync({"d2"}).kind, SyncInfoKind::allOffline);
        later(gap);
    }
    const SyncInfo third = sync({"d2"});
    EXPECT_EQ(third.kind, SyncInfoKind::allOffline);
    EXPECT_EQ(third.offline, 1);
    EXPECT_EQ(relayRequestsFor("d2"), 3);
    later(299);
    sync({"d2"});
    EXPECT_EQ(relayRequestsFor("d2"), 3);
    // Forced passes ignore the back-off.
    sync({"d2"}, true);
    EXPECT_EQ(relayRequestsFor("d2"), 4);
}

// --- outcomes ------------------------------------------------------------------

TEST_F(FileServerSyncTest, RefusingAndUnreachableDevicesGiveTheirOutcome)
{
    FakePeers refusing;
    refusing.status = 403;
    bridge("d2", refusing);
    bridge("d3", refusing);
    relay.answer("/fs/peer/d4/", 502);

    SyncInfo mixed = sync({"d2", "d3", "d4"}, true);
    EXPECT_EQ(mixed.kind, SyncInfoKind::offlineAndRefused);
    EXPECT_EQ(mixed.refused, 2);
    EXPECT_EQ(mixed.offline, 1);

    SyncInfo refused = sync({"d2", "d3"}, true);
    EXPECT_EQ(refused.kind, SyncInfoKind::allRefused);
    EXPECT_EQ(refused.refused, 2);
    // A 403 over the relay is the same refusal.
    relay.answer("/fs/peer/d4/", 403);
    EXPECT_EQ(sync({"d4"}, true).refused, 1);
}

TEST_F(FileServerSyncTest, AForeignServerBehindTheRelayIsNeitherExpectedNorMissed)
{
    // The relay reaches a server that names no slot (an old version).
    relay.answer("/fs/peer/d3/", 200);
    FakePeers peers;
    bridge("d2", peers);
    const SyncInfo info = sync({"d2", "d3"}, true);
    EXPECT_EQ(info.kind, SyncInfoKind::done);
    EXPECT_EQ(info.devices, 1);
    EXPECT_EQ(ctrl->foreignResponders(), 1);
    EXPECT_FALSE(ctrl->backoffActive("d3"));
    EXPECT_EQ(sync({"d3"}, true).kind, SyncInfoKind::noOtherDevices);

    // Over a bridge, a wrong identity only discounts that way: the relay is
    // tried next, and a device found nowhere is missed.
    FakePeers stranger;
    stranger.identity = QStringLiteral("other/d5");
    bridge("d5", stranger);
    relay.answer("/fs/peer/d5/", 502);
    const SyncInfo missed = sync({"d5"}, true);
    EXPECT_EQ(missed.kind, SyncInfoKind::allOffline);
    EXPECT_EQ(missed.offline, 1);
    EXPECT_TRUE(ctrl->backoffActive("d5"));
}

// --- a device without an index -------------------------------------------------

TEST_F(FileServerSyncTest, ADeviceWithoutAnIndexIsSyncedByWalkingItsFolder)
{
    indexless = true;
    const QByteArray listing = R"(<?xml version="1.0" encoding="utf-8"?>
<D:multistatus xmlns:D="DAV:">
<D:response><D:href>/fs/peer/d2/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype>
</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>
<D:response><D:href>/fs/peer/d2/down.txt</D:href><D:propstat><D:prop><D:resourcetype/>
<D:getcontentlength>4</D:getcontentlength><D:getlastmodified>Wed, 01 Jan 2025 00:00:00 GMT</D:getlastmodified>
</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>
</D:multistatus>)";
    relay.answer("/fs/peer/d2/", 207, listing);
    relay.answer("/fs/peer/d2/down.txt", 200, "down");
    const SyncInfo walked = sync({"d2"}, true);
    EXPECT_EQ(walked.kind, SyncInfoKind::done);
    EXPECT_EQ(walked.devices, 1);
    EXPECT_EQ(walked.byWalk, 1);
    EXPECT_EQ(walked.byIndex, 0);
    EXPECT_EQ(walked.downloaded, 1);
    QFile down(root() + "/down.txt");
    ASSERT_TRUE(down.open(QIODevice::ReadOnly));
    EXPECT_EQ(down.readAll(), "down");
    EXPECT_EQ(prefs().getStringList(scoped("fs_sync_manifest_d2")), QStringList({"down.txt"}));

    // A walk the device refuses counts as refused, one that fails as missed.
    relay.answer("/fs/peer/d2/", 403);
    const SyncInfo refused = sync({"d2"}, true);
    EXPECT_EQ(refused.kind, SyncInfoKind::allRefused);
    EXPECT_EQ(refused.refused, 1);
    EXPECT_FALSE(ctrl->backoffActive("d2"));
    relay.answer("/fs/peer/d2/", 500);
    const SyncInfo failed = sync({"d2"}, true);
    EXPECT_EQ(failed.kind, SyncInfoKind::allOffline);
    EXPECT_EQ(failed.offline, 1);
    EXPECT_TRUE(ctrl->backoffActive("d2"));
    EXPECT_EQ(prefs().getStringList(scoped("fs_sync_manifest_d2")), QStringList({"down.txt"}))
        << "a failed walk keeps the last manifest";
}

TEST_F(FileServerSyncTest, TheJoinMarkGoesWithTheFirstPassThatSyncedADevice)
{
    runTask(ctrl->markAccountJoin());
    const QString key = scoped("fs_join_pending");
    relay.answer("/fs/peer/d2/", 502);
    sync({"d2"}, true);
    EXPECT_EQ(prefs().getBool(key), std::optional<bool>(true));
    FakePeers peers;
    bridge("d2", peers);
    EXPECT_EQ(sync({"d2"}, true).kind, SyncInfoKind::done);
    EXPECT_FALSE(prefs().getBool(key).value_or(false));
}

TEST_F(FileServerSyncTest, AStalledPassIsCancelledBeforeTheSlotIsFree)
{
    FakePeers slow;
    slow.offerFile = true;
    slow.holdFile = true;
    bridge("d2", slow);
    auto passing = ctrl->syncWithDevices({"d2"}, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.fileRequests == 1; }, 20000));
    EXPECT_TRUE(ctrl->syncBusy());
    EXPECT_TRUE(ctrl->state().syncing);
    timers.advance(900'000);
    EXPECT_FALSE(ctrl->syncBusy());
    EXPECT_EQ(ctrl->state().syncInfo.kind, SyncInfoKind::stalled);
    EXPECT_FALSE(ctrl->state().syncing);
    // The cut client ends the stalled pass, which then leaves the state alone.
    runTask(std::move(passing));
    EXPECT_EQ(ctrl->state().syncInfo.kind, SyncInfoKind::stalled);

    slow.holdFile = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ctrl->syncBusy(); }, 20000));
    sync({"d2"}, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ctrl->state().syncInfo.kind == SyncInfoKind::done; }, 20000));
}

// A pass the watchdog cuts after it synced one device still does what every
// pass does at its end: the join mark goes, the endpoints it learned are
// stored, and the slot is free for the next pass.
TEST_F(FileServerSyncTest, AStalledPassStillKeepsWhatItDid)
{
    runTask(ctrl->markAccountJoin());
    const QString joinKey = scoped("fs_join_pending");
    indexless = true;
    relay.answer("/fs/peer/d2/", 207, R"(<?xml version="1.0" encoding="utf-8"?>
<D:multistatus xmlns:D="DAV:">
<D:response><D:href>/fs/peer/d2/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype>
</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>
</D:multistatus>)");
    relay.answer("/fs/peer/d3/", 0);
    auto passing = ctrl->syncWithDevices({"d2", "d3"}, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return relayRequestsFor("d3") >= 1; }, 20000));
    ctrl->candidates().noteDiscoveredEndpoint("d4", "192.168.1.7:8080");

    timers.advance(900'000);
    EXPECT_FALSE(ctrl->syncBusy());
    EXPECT_EQ(ctrl->state().syncInfo.kind, SyncInfoKind::stalled);
    EXPECT_FALSE(prefs().getBool(joinKey).value_or(false));
    EXPECT_EQ(prefs().value(prefkeys::kFsDirectEps, scoped("fs_direct_eps")), R"({"d4":["192.168.1.7:8080"]})");
    // The held walk ends with the relay; the pass, cut, then changes nothing.
}

// dispose() leaves no timer behind that could still fire into the slot:
// neither a running pass's watchdog nor the remote-access auto-off.
TEST_F(FileServerSyncTest, DisposeCancelsTheWatchdogAndTheAutoOff)
{
    const auto armed = [&](qint64 ms) {
        const auto delays = timers.pendingDelays();
        return std::find(delays.begin(), delays.end(), ms) != delays.end();
    };
    ASSERT_NE(ctrl->relayAgent(), nullptr);
    runTask(ctrl->setRemoteAutoOffMinutes(5));
    EXPECT_TRUE(armed(300'000));
    FakePeers slow;
    slow.holdUntil = 2;
    bridge("d2", slow);
    auto passing = ctrl->syncWithDevices({"d2"}, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.answeredAtArrival.size() == 1; }, 20000));
    EXPECT_TRUE(armed(900'000));

    ctrl->dispose();
    EXPECT_FALSE(armed(900'000));
    EXPECT_FALSE(armed(300'000));
    EXPECT_TRUE(timers.pendingDelays().empty());
    ctrl->dispose();
    timers.advance(900'000);

    slow.holdUntil = 0;
    runTask(std::move(passing));
    EXPECT_NE(ctrl->state().syncInfo.kind, SyncInfoKind::stalled);
}

// A device that trickles its index holds only itself: once its probe's
// time is up it counts as missed, and the pass goes on with the others.
TEST_F(FileServerSyncTest, ASlowDeviceFailsAloneAndThePassGoesOn)
{
    FakePeers quick;
    quick.offerFile = true;
    FakePeers slow;
    slow.holdUntil = 2; // the one request waits for a second that never comes
    bridge("d2", quick);
    bridge("d3", slow);
    auto passing = ctrl->syncWithDevices({"d2", "d3"}, true);
    const auto probesRunning = [&] {
        const auto delays = timers.pendingDelays();
        return std::count(delays.begin(), delays.end(), SyncOrchestrator::kProbeBudgetMs);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.answeredAtArrival.size() == 1 && probesRunning() == 1; }, 20000));
    timers.advance(SyncOrchestrator::kProbeBudgetMs);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ctrl->syncBusy(); }, 20000)) << "the slow device held the pass";
    const SyncInfo info = ctrl->state().syncInfo;
    EXPECT_EQ(info.kind, SyncInfoKind::done);
    EXPECT_EQ(info.devices, 1);
    EXPECT_EQ(info.downloaded, 1);
    EXPECT_TRUE(QFileInfo::exists(root() + "/held.txt")) << "the quick device's file arrived";
    EXPECT_TRUE(ctrl->backoffActive("d3"));
    slow.holdUntil = 0;
    runTask(std::move(passing));
}

// A device that drips its index never lets a request's own limits end it:
// the probe's watch does, within two of its periods, and the pass goes on.
TEST_F(FileServerSyncTest, ADrippingDeviceIsEndedOnceItStopsMakingProgress)
{
    FakePeers quick;
    quick.offerFile = true;
    FakePeers dripping;
    dripping.drip = true;
    bridge("d2", quick);
    bridge("d3", dripping);
    auto passing = ctrl->syncWithDevices({"d2", "d3"}, true);
    // The clock moves only once the quick device's probe is over: on a busy
    // machine its answer may still be on the way when the first period ends.
    const auto probesRunning = [&] {
        const auto delays = timers.pendingDelays();
        return std::count(delays.begin(), delays.end(), SyncOrchestrator::kProbeBudgetMs);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return dripping.dripped > 0 && probesRunning() == 1; }, 20000));
    for (int period = 0; period < 2 && !dripping.dripEnded; ++period) {
        const int before = dripping.dripped;
        ASSERT_TRUE(QTest::qWaitFor([&] { return dripping.dripped > before + 2 || dripping.dripEnded; }, 20000));
        timers.advance(SyncOrchestrator::kProbeStallMs);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ctrl->syncBusy(); }, 20000)) << "the dripping device held the pass";
    const SyncInfo info = ctrl->state().syncInfo;
    EXPECT_EQ(info.kind, SyncInfoKind::done);
    EXPECT_EQ(info.devices, 1);
    EXPECT_EQ(info.downloaded, 1);
    EXPECT_TRUE(QFileInfo::exists(root() + "/held.txt")) << "the quick device's file arrived";
    EXPECT_TRUE(ctrl->backoffActive("d3"));
    runTask(std::move(passing));
}

// --- end to end ------------------------------------------------------------------

// Files of a root outside its trash.
int filesIn(const QString& folder)
{
    int count = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        count += it.next().startsWith(folder + QStringLiteral("/Корзина/")) ? 0 : 1;
    return count;
}

// Two devices of the account, each with its own app services and running
// server, reach each other's server over a bridge route.
TEST_F(FileServerSyncTest, WhileVanishedContentsHoldDeletionsBackNoDeviceDeletesAnything)
{
    CoreServicesFixture otherDevice;
    otherDevice.services().reconcileSlots();
    const QString otherRoot = dataDir.filePath("Other");
    auto other =
        startSlot(otherDevice.services(), otherDevice.services().routing().getOrCreateClientId(), "d2", otherRoot);
    ctrl->candidates().noteBridgeEndpoint("d2", QStringLiteral("127.0.0.1:%1").arg(other->state().boundPort));
    other->candidates().noteBridgeEndpoint("d1", QStringLiteral("127.0.0.1:%1").arg(ctrl->state().boundPort));
    const auto otherPass = [&] {
        runTask(other->syncWithDevices({"d1"}, true));
        return other->state().syncInfo;
    };
    for (int i = 0; i < 150; ++i) {
        QFile file(root() + QStringLiteral("/f%1.txt").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(i));
    }
    runTask(ctrl->rescanAll());
    EXPECT_EQ(otherPass().downloaded, 150);
    EXPECT_EQ(filesIn(otherRoot), 150);

    // One deletion is no mass deletion: it reaches the other device.
    ASSERT_TRUE(QFile::remove(root() + "/f0.txt"));
    runTask(ctrl->rescanAll());
    EXPECT_EQ(otherPass().deleted, 1);
    EXPECT_EQ(filesIn(otherRoot), 149);

    // Nearly everything leaves at once, as when a disk is swapped.
    const QString away = dataDir.filePath("away");
    QDir().mkpath(away);
    for (int i = 1; i <= 141; ++i) {
        const QString name = QStringLiteral("/f%1.txt").arg(i);
        ASSERT_TRUE(QFile::rename(root() + name, away + name));
    }
    runTask(ctrl->rescanAll());
    EXPECT_EQ(ctrl->state().syncInfo.kind, SyncInfoKind::folderContentsVanished);
    const SyncInfo after = otherPass();
    EXPECT_EQ(after.kind, SyncInfoKind::done);
    EXPECT_EQ(after.deleted, 0);
    EXPECT_EQ(filesIn(otherRoot), 149);
    EXPECT_EQ(filesIn(root()), 8) << "nor does the device whose folder emptied take anything back";
    runTask(other->stop());
}

// --- telling the other devices -------------------------------------------------

// They only pull, so without a wake a change waits for their periodic pass.
TEST_F(FileServerSyncTest, ASettledLocalChangeAndAFullRescanWakeTheOtherDevices)
{
    const auto wakes = [this] {
        const QList<QByteArray> targets = relay.targets();
        return std::count(targets.begin(), targets.end(), QByteArray("/fs-wake/peer?from=d1"));
    };
    // The agent's connect wakes them once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wakes() == 1; }, 20000));

    QFile file(root() + "/new.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("new");
    file.close();
    const auto debouncing = [this] {
        const auto delays = timers.pendingDelays();
        return std::find(delays.begin(), delays.end(), 1'500) != delays.end();
    };
    ASSERT_TRUE(QTest::qWaitFor(debouncing, 20000));
    timers.advance(1'500);
    EXPECT_TRUE(QTest::qWaitFor([&] { return wakes() == 2; }, 20000));

    runTask(ctrl->rescanAll());
    EXPECT_TRUE(QTest::qWaitFor([&] { return wakes() == 3; }, 20000));
}

} // namespace
} // namespace orbvane
