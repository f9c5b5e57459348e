/*
 * Drives one slot's FileServerController through relay choice, health probes, the peer bridge,
 * folder shares and address publishing. The fixture hands the controller its services, clocks and
 * callbacks, and each test awaits the controller's tasks with runTask before it looks at state,
 * agents or stored preferences. makeController has to run first, because ctrl is null until then,
 * and preferences written before it stand for an earlier run. Relays are either a dead loopback
 * address or a FakeRelay whose silence and answers the test controls.
 */
#include "core/app/core_services.h"
#include "core/fileserver/file_server_controller.h"
#include "core/p2p/p2p_session_manager.h"
#include "core/relay/peer_candidate_store.h"
#include "core/relay/relay_frame.h"
#include "core/relay/remote_access_agent.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"
#include "core/util/manual_timer_source.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/fake_relay.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QPointer>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::CoreServicesFixture;
using test::FakeRelay;
using test::runTask;
using test::TempDir;

// Refuses every restart, as the once-per-30-minutes limit does.
struct RefusingRestarter {
    bool restart(const QString& reason)
    {
        // The reason is kept even though the restart is refused, so a test can count the attempts
        // and read their texts.
        reasons.append(reason);
        return false;
    }
    QStringList reasons;
};

// One slot's controller on loopback, with a manual clock and timers for the
// peer transport, a restarter that refuses and the error notes recorded.
class FileServerRelaysTest : public ::testing::Test {
protected:
    FileServerRelaysTest()
    {
        // HOME points to a temporary directory before the slots are reconciled and the client id
        // is taken.
        home.set("HOME", homeDir.path().toUtf8());
        services().reconcileSlots();
        slotId = routing().getOrCreateClientId();
    }
    ~FileServerRelaysTest() override
    {
        // The stop has to finish here, while the clock, timers and callbacks that the controller
        // was given are still alive. A test that never called makeController has nothing to stop.
        if (ctrl)
            runTask(ctrl->stop());
    }

    CoreServices& services() { return fixture.services(); }
    RoutingRepository& routing() { return services().routing(); }
    PreferenceStore& prefs() { return services().preferences(); }
    QString scoped(const char* key) { return routing().scopedKeyFor(QString::fromLatin1(key), slotId); }

    // Leaves a controller with account, root and port set but not started, so a test can still
    // change relays before it calls start. The interfaces are a fixed list, which keeps address
    // results independent of the machine's network.
    void makeController(const QString& apiRelay, QList<LocalAddresses::Interface> interfaces = {})
    {
        FileServerControllerDeps deps{
            .routing = routing(),
            .keychain = services().keychain(),
            .executors = services().executors(),
            .hashCache = services().hashCache(),
            .stateDir = services().paths().stateDir(),
            .messenger = nullptr,
            .onRelayChanged = {},
            .noteError = [this](QString message, QString where) { notes.append(where + ": " + message); },
            .bindAddress = QHostAddress(QHostAddress::LocalHost),
            .clock = clock,
            .timers = timers,
            .fdExhaustion = services().fdExhaustion(),
            .random = services().random(),
            .http = services().http(),
            .restartApp = [this](const QString& reason) { return restarter.restart(reason); },
            .interfaces = [interfaces] { return interfaces; },
            .apiRelay = apiRelay,
        };
        ctrl = std::make_unique<FileServerController>(std::move(deps), slotId);
        // The controller's ready task is awaited before any setter runs.
        runTask(ctrl->ready());
        runTask(ctrl->setAccount("peer@example.com", "pw234567", "d1", "Desk", ""));
        QDir().mkpath(root());
        runTask(ctrl->setRoot(root()));
        // Listening on port 0 lets the system choose a free port. The holder must close before the
        // controller gets the number, or the server could not bind to it.
        QTcpServer holder;
        holder.listen(QHostAddress::LocalHost, 0);
        const int port = holder.serverPort();
        holder.close();
        runTask(ctrl->setPort(port));
    }
    QString root() const { return dataDir.filePath("Files"); }

    CoreServicesFixture fixture;
    TempDir homeDir;
    TempDir dataDir;
    test::ScopedEnv home;
    QString slotId;
    ManualClock clock{1'000'000'000};
    // The agents' and the health tick's timers run on a clock of their own,
    // so that moving `clock` over the probes' spacing fires none of them.
    ManualClock timerClock{0};
    // Keeps to timerClock, so it is declared after it. Tests fire timers with timers.advance and
    // move the probes' time with clock.advance, one without the other.
    ManualTimerSource timers{timerClock};
    RefusingRestarter restarter;
    QStringList notes;
    // Declared last and so destroyed first: its callbacks reach notes and restarter through the
    // fixture.
    std::unique_ptr<FileServerController> ctrl;
};

// Nothing listens here: agents keep failing to connect, quietly.
const QString kDeadRelay = QStringLiteral("127.0.0.1:1");

TEST_F(FileServerRelaysTest, KeepsAPreferenceOnlyWhileTheAccountsRelaysAreUnknown)
{
    // Written before the controller exists, so it is found as a choice saved by an earlier run.
    runTask(prefs().setValue(prefkeys::kFsPreferredRelay, scoped("fs_preferred_relay"), "127.0.0.1:9"));
    makeController(kDeadRelay);
    runTask(ctrl->start());
    ASSERT_TRUE(ctrl->state().config.remoteEnabled);
    ASSERT_NE(ctrl->relayAgent(), nullptr);
    EXPECT_EQ(ctrl->preferredRelayHost(), "127.0.0.1:9");
    EXPECT_EQ(ctrl->state().remoteRelayHost, "127.0.0.1:9");
    // The health timer runs although the agent never gets a connection.
    EXPECT_TRUE(ctrl->healthTimerRunning());

    // Once the account names its relays, a preference outside them goes.
    runTask(ctrl->stop());
    EXPECT_EQ(ctrl->relayAgent(), nullptr);
    runTask(ctrl->setFsRelays({{"127.0.0.1:2", "", 1}}));
    runTask(ctrl->start());
    ASSERT_NE(ctrl->relayAgent(), nullptr);
    EXPECT_EQ(ctrl->preferredRelayHost(), "");
    // The stored key is removed as well, so the old choice can't come back with a later
    // controller.
    EXPECT_FALSE(prefs().contains(scoped("fs_preferred_relay")));
    // The API relay stays first and the account's relays follow it.
    EXPECT_EQ(ctrl->relayHosts(), QStringList({kDeadRelay, "127.0.0.1:2"}));
}

TEST_F(FileServerRelaysTest, TakesOnlyAKnownRelayAsTheUsersChoice)
{
    makeController(kDeadRelay);
    runTask(ctrl->setFsRelays({{" 127.0.0.1:2 ", " ru ", 7}, {"", "de", 3}}));
    EXPECT_EQ(prefs().value(prefkeys::kFsRelayHosts), "127.0.0.1:2");
    EXPECT_EQ(ctrl->relayRegions(), (QMap<QString, QString>{{"127.0.0.1:2", "ru"}}));
    EXPECT_EQ(ctrl->relayWeights(), (QMap<QString, qint64>{{"127.0.0.1:2", 7}}));
    // An unknown host leaves the preference empty and is not stored for later. The next call shows
    // that a known host is accepted with blanks around it.
    runTask(ctrl->selectRelay("elsewhere.example:8443"));
    EXPECT_EQ(ctrl->preferredRelayHost(), "");
    runTask(ctrl->selectRelay(" 127.0.0.1:2 "));
    EXPECT_EQ(ctrl->preferredRelayHost(), "127.0.0.1:2");
    EXPECT_EQ(ctrl->state().remoteRelayHost, "127.0.0.1:2");
}

// Each round moves the clock by the probe spacing and runs one health tick. The first miss
// reconnects the same agent and the second replaces it. The third and fourth ask for an app
// restart and, as that is refused, end with a new agent too.
TEST_F(FileServerRelaysTest, FourMissedProbesReconnectThenRenewThenRestart)
{
    FakeRelay::trustTestCa();
    FakeRelay relay;
    ASSERT_TRUE(relay.listen());
    makeController(relay.host());
    runTask(ctrl->start());
    // The agent is looked up on every call, since a health tick may have replaced it and a kept
    // pointer would dangle.
    const auto connected = [&] { return ctrl->relayAgent() && ctrl->relayAgent()->isConnected(); };
    // A reconnect waits for its back-off timer.
    const auto reconnected = [&] {
        // Each turn gives the sockets up to 500 ms of real time, then moves the timers by 1 s.
        // Twenty turns thus cover 20 s of back-off in about 10 s.
        for (int turn = 0; turn < 20; ++turn) {
            if (QTest::qWaitFor(connected, 500))
                return true;
            timers.advance(1000);
        }
        return false;
    };
    ASSERT_TRUE(reconnected());

    // The relay keeps the socket but answers the probe with 404.
    const struct {
        const char* step;
        bool newAgent;
    } expected[] = {{"reconnect", false}, {"restartAgent", true}, {"restartApp", true}, {"restartApp", true}};
    int probe = 0;
    for (const auto& e : expected) {
        ++probe;
        // A new agent replaces (and destroys) the one that was there.
        const QPointer<const RemoteAccessAgent> before(ctrl->relayAgent());
        clock.advance(180'000);
        runTask(ctrl->runHealthTick());
        // One tick adds exactly one note, so the count equals the probe's number. It is asserted
        // because last() needs a list that isn't empty.
        ASSERT_EQ(notes.size(), probe);
        EXPECT_TRUE(notes.last().startsWith("FileServerController._probeAddressability: Релей не видит устройство (" +
                                            relay.host() + ", слот "))
            << notes.last().toStdString();
        EXPECT_TRUE(notes.last().endsWith(QStringLiteral("подряд: %1 → %2").arg(probe).arg(e.step)))
            << notes.last().toStdString();
        // QPointer turns null when its object is destroyed. Comparing plain addresses could
        // mislead, as a new agent may be given the old one's address.
        EXPECT_EQ(before.isNull(), e.newAgent) << e.step;
        // The next round has to probe over a live connection again, so that the miss comes from
        // the relay's answer and not from a lost socket.
        ASSERT_TRUE(reconnected()) << e.step;
    }
    // A refusal does not end the attempts: misses 3 and 4 each ask once, with the running count in
    // the reason.
    EXPECT_EQ(restarter.reasons, QStringList({"релей не видит устройство 3 проверки подряд",
                                              "релей не видит устройство 4 проверки подряд"}));
    // Within 180 s of the last probe nothing is asked.
    clock.advance(179'000);
    runTask(ctrl->runHealthTick());
    // 179 s is one second short of the spacing, so the tick adds no fifth note.
    EXPECT_EQ(notes.size(), 4);
}

// The slot's bridge manager: none without an agent, asks the relay for ICE
// servers through the slot's agent, hears the relay's answer through it,
// and goes when the server stops.
TEST_F(FileServerRelaysTest, BridgeManagerSignalsThroughTheSlotsAgent)
{
    FakeRelay::trustTestCa();
    FakeRelay relay;
    ASSERT_TRUE(relay.listen());
    makeController(relay.host());
    EXPECT_EQ(ctrl->ensureP2p(), nullptr) << "no agent before the start";
    EXPECT_EQ(runTask(ctrl->ensureBridge("d2")), std::nullopt);

    runTask(ctrl->start());
    const auto connected = [&] { return ctrl->relayAgent() && ctrl->relayAgent()->isConnected(); };
    ASSERT_TRUE(QTest::qWaitFor(connected, 10000));
    // Searches everything the relay has received, skips messages that don't unpack or have another
    // type, and accepts only the exact payload of the server request.
    const auto turnAsked = [&] {
        for (const QByteArray& message : relay.received()) {
            const auto frame = unpackFrame(message);
            if (frame && frame->type == static_cast<quint8>(RelayFrameType::p2pSignal) &&
                frame->payload == R"({"kind":"turn"})")
                return true;
        }
        return false;
    };
    // The task is kept and not awaited yet: it can't finish until the relay answers or the reply
    // wait runs out, and the test has to bring that about first.
    auto asking = ctrl->ensureBridge("d2");
    // The request must have reached the relay before the timers move, so that the advance ends a
    // wait already under way.
    ASSERT_TRUE(QTest::qWaitFor(turnAsked, 10000));
    // The relay stays silent: P2P goes off.
    timers.advance(P2pSessionManager::kTurnReplyWaitMs);
    EXPECT_EQ(runTask(std::move(asking)), std::nullopt);
    // The failed request leaves the manager in place, merely unavailable, which is what lets a
    // late answer revive it below.
    ASSERT_NE(ctrl->p2p(), nullptr);
    EXPECT_EQ(ctrl->p2p()->deviceKey(), "d1");
    EXPECT_FALSE(ctrl->p2p()->available());

    ASSERT_EQ(relay.agents().size(), 1);
    relay.agents().first()->sendBinaryMessage(
        packFrame(RelayFrameType::p2pSignal, 0, R"({"kind":"turn","iceServers":[]})"));
    // An answer that comes after the wait has ended still turns P2P on, even with an empty server
    // list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ctrl->p2p()->available(); }, 10000));

    runTask(ctrl->stop());
    EXPECT_EQ(ctrl->p2p(), nullptr);
    EXPECT_EQ(ctrl->ensureP2p(), nullptr);
}

TEST_F(FileServerRelaysTest, SharesAFolderOnceWhateverTheSeparators)
{
    makeController(kDeadRelay);
    QDir().mkpath(root() + "/Docs/Фото");
    const auto id = runTask(ctrl->addFolderShare(root() + "/Docs/Фото"));
    ASSERT_TRUE(id);
    // start was not called here: once the share has been added, the server is running.
    ASSERT_TRUE(ctrl->state().running);
    EXPECT_TRUE(ctrl->hasShareAgent(*id));
    // Doubled and trailing slashes lead to the same share, and so do the backslashes below. Adding
    // the folder again returns the existing id instead of making a second share.
    EXPECT_EQ(ctrl->shareForPath(root() + "//Docs//Фото/")->id, *id);
    QString backslashed = root() + "/Docs/Фото";
    backslashed.replace('/', '\\');
    EXPECT_EQ(runTask(ctrl->addFolderShare(backslashed)), id);
    ASSERT_EQ(ctrl->state().shares.size(), 1);
    // A copy, so that its token can still be compared after the controller has replaced the token
    // in its own state.
    const FolderShare share = ctrl->state().shares.first();
    EXPECT_EQ(share.name, "Фото");
    EXPECT_EQ(share.subpath, "Docs/Фото");
    EXPECT_TRUE(share.enabled);
    EXPECT_TRUE(share.readOnly);
    EXPECT_EQ(share.id.size(), 10);
    EXPECT_EQ(share.token.size(), 16);
    // The link carries the token and not the id, so a new token changes the link while the id goes
    // on naming the share.
    EXPECT_EQ(ctrl->state().shareUrl(share), "https://" + kDeadRelay + "/fs/" + share.token + "/");

    // The root itself: its own name, and never pruned.
    const auto rootId = runTask(ctrl->addFolderShare(root()));
    ASSERT_TRUE(rootId);
    EXPECT_EQ(ctrl->shareForPath(root())->name, "Files");
    EXPECT_EQ(ctrl->shareForPath(root())->subpath, "");

    // Outside the root: no share, and the reason.
    EXPECT_EQ(runTask(ctrl->addFolderShare(dataDir.filePath("Elsewhere"))), std::nullopt);
    EXPECT_EQ(ctrl->state().error, QString("Папка должна быть внутри основной папки"));

    // A new token retires the old agent; read-only off restarts it too.
    runTask(ctrl->regenerateFolderShareToken(*id));
    EXPECT_NE(ctrl->shareForPath(root() + "/Docs/Фото")->token, share.token);
    EXPECT_TRUE(ctrl->hasShareAgent(*id));
    runTask(ctrl->setFolderShareReadOnly(*id, false));
    EXPECT_FALSE(ctrl->shareForPath(root() + "/Docs/Фото")->readOnly);

    // Stored, in order, and read back by a new controller.
    QDir(root() + "/Docs").removeRecursively();
    runTask(ctrl->restart());
    // The Docs folder was deleted before the restart, so its share is pruned and its agent is
    // gone. Only the root's share is left.
    ASSERT_EQ(ctrl->state().shares.size(), 1);
    EXPECT_EQ(ctrl->state().shares.first().id, *rootId);
    EXPECT_FALSE(ctrl->hasShareAgent(*id));
    // The stored list matches the state, so the pruning reached the preferences too.
    EXPECT_EQ(FolderShare::decodeList(prefs().value(prefkeys::kFsFolderShares, scoped("fs_folder_shares_v2"))),
              ctrl->state().shares);
    runTask(ctrl->removeFolderShare(*rootId));
    EXPECT_TRUE(ctrl->state().shares.isEmpty());
    EXPECT_FALSE(ctrl->hasShareAgent(*rootId));
}

TEST_F(FileServerRelaysTest, PublishesItsOwnAddressesAndKeepsWhatItLearned)
{
    // Learned endpoints from an earlier run, one of them on loopback.
    runTask(prefs().setValue(prefkeys::kFsDirectEps, scoped("fs_direct_eps"),
                             R"({"d2":["127.0.0.1:631","10.0.0.5:8080"],"d3":["169.254.1.1:80"]})"));
    makeController(kDeadRelay, {{"lo", {"127.0.0.1"}},
                                {"utun3", {"10.66.0.2"}},
                                {"vmnet1", {"192.168.56.1"}},
                                {"en0", {"172.20.1.5", "169.254.9.9"}}});
    // Loopback and link-local endpoints are dropped on loading. d2 keeps one of its two, and d3,
    // left with none, disappears altogether.
    EXPECT_EQ(ctrl->candidates().exportEndpoints(), (QMap<QString, QStringList>{{"d2", {"10.0.0.5:8080"}}}));
    runTask(ctrl->start());
    const QString port = QString::number(ctrl->state().boundPort);
    // en0 comes before vmnet1 although it is listed after it. The loopback and 169.254 addresses
    // are left out, and the utun3 address appears only among the tunnel entries, with a "t:"
    // prefix.
    EXPECT_EQ(ctrl->state().lanUrls, QStringList({"http://172.20.1.5:" + port, "http://192.168.56.1:" + port}));
    EXPECT_EQ(ctrl->enumerateAddresses(ctrl->state().boundPort).tunnel, QStringList({"t:10.66.0.2:" + port}));

    // Saved as the store holds them: the loopback entry is gone for good.
    ctrl->candidates().noteDiscoveredEndpoint("d4", "192.168.1.7:8080");
    // The endpoint noted for d4 reaches the preferences through this call, which writes the whole
    // store and so replaces the old text with its d3 entry.
    ctrl->saveDirectEndpoints();
    runTask(prefs().flush());
    EXPECT_EQ(prefs().value(prefkeys::kFsDirectEps, scoped("fs_direct_eps")),
              R"({"d2":["10.0.0.5:8080"],"d4":["192.168.1.7:8080"]})");
}

} // namespace
} // namespace orbvane
