#include "tests/core/vpn/vpn_controller_fixture.h"

#include "core/models/trojan_server.h"
#include "core/models/vless_server.h"
#include "core/models/wireguard_server.h"
#include "core/routing/default_server_notifier.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_status_notifier.h"
#include "tests/support/run_task.h"

#include <QCoroTimer>
#include <QTimer>
#include <QtTest/QTest>

namespace orbvane::test {

namespace {

// The timer lives in the coroutine frame. It is started before the await because QCoro does not
// wait for a timer that is not running.
QCoro::Task<void> sleepFor(std::chrono::milliseconds delay)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

} // namespace

VpnControllerFixture::VpnControllerFixture(VpnControllerOptions options)
{
    CoreServices::Options coreOptions;
    coreOptions.paths = AppPaths::under(dir.path());
    coreOptions.keychain = std::make_unique<MemoryKeychain>();
    coreOptions.clock = std::make_unique<ManualClock>(1'000'000);
    // Both billing bases lead to the local fake, so relay requests end up in account.requests() as
    // well.
    coreOptions.billing.accountBase = account.url(QString()).toString();
    coreOptions.billing.relayBase = coreOptions.billing.accountBase;
    coreOptions.billing.timeout = std::chrono::milliseconds(2000);
    core = std::make_unique<CoreServices>(std::move(coreOptions));

    runner = std::make_unique<FakeRunner>(messenger.platformEnd());
    // Scripted before the graph exists, so that its earliest calls find an answer. A test changes
    // one by scripting the same method name again.
    runner->script(QStringLiteral("prepare"), FakeRunnerAnswer::reply(true));
    runner->script(QStringLiteral("startVpn"), FakeRunnerAnswer::reply({}));
    runner->script(QStringLiteral("stopVpn"), FakeRunnerAnswer::reply({}));
    runner->script(QStringLiteral("getStatus"), FakeRunnerAnswer::reply(QStringLiteral("disconnected")));
    runner->script(QStringLiteral("appLog"), FakeRunnerAnswer::reply({}));

    // The fixture keeps its share of this object, so a test can change the draws after the
    // controller is built.
    options.pings.random = random;
    options.pings.measure = [this](QString host, int port) -> QCoro::Task<std::optional<qint64>> {
        // Counted before the delay, so a ping that is still waiting is included.
        ++pingCalls;
        // Delay and result are both taken before the sleep. After it only locals are used, so a
        // ping left behind by a timed-out selection does not pick up later changes to pingMs.
        const std::chrono::milliseconds delay = pingDelay;
        const QString key = QStringLiteral("%1:%2").arg(host).arg(port);
        const std::optional<qint64> ms = pingMs.contains(key) ? std::optional<qint64>(pingMs[key]) : std::nullopt;
        if (delay.count() > 0) {
            auto sleeping = sleepFor(delay);
            co_await std::move(sleeping);
        }
        co_return ms;
    };
    graph = std::make_unique<CoreGraph>(*core, messenger.appEnd(), core->timers(),
                                        CoreGraph::Options{.vpn = std::move(options), .update = {}});
    controller = &graph->vpnController();
    // Lets the event loop run once, so that work queued during construction gets its turn before
    // the test begins.
    QTest::qWait(1);
}

VpnControllerFixture::~VpnControllerFixture()
{
    // The pointer leads into the graph, and the graph refers to the services, so they go in this
    // order. The flush comes last to include writes made while the graph is torn down, and it runs
    // while the storage directory still exists.
    controller = nullptr;
    graph.reset();
    runTask(core->flush());
}

Server VpnControllerFixture::vless(const QString& id, const QString& address)
{
    // The id doubles as the name, and the fixed port makes the key for pingMs "address:443", as it
    // is for trojan().
    VlessServer server;
    server.id = id;
    server.name = id;
    server.address = address;
    server.port = 443;
    server.uuid = QStringLiteral("11111111-2222-3333-4444-555555555555");
    return server;
}

Server VpnControllerFixture::trojan(const QString& id, const QString& address)
{
    TrojanServer server;
    server.id = id;
    server.name = id;
    server.address = address;
    server.port = 443;
    server.password = QStringLiteral("secret");
    return server;
}

Server VpnControllerFixture::wireGuard(const QString& id, const QString& address)
{
    WireGuardServer server;
    server.id = id;
    server.name = id;
    server.address = address;
    // The port differs from the other two kinds, so a ping time for this server is listed under
    // "address:51820".
    server.port = 51820;
    server.privateKey = QStringLiteral("cHFqouR8HSjqsROokTEdbWBtJZoncpv7QUJmv0U0CSU=");
    server.peerPublicKey = QStringLiteral("cHVibGlja2V5cHVibGlja2V5cHVibGlja2V5cHVibDA=");
    return server;
}

void VpnControllerFixture::addServers(const ServerList& servers)
{
    // Added one by one, each finished before the next, so the list keeps the order given. Tests
    // that expect the first usable server depend on this.
    for (const Server& server : servers)
        runTask(core->serverList().add(server));
}

void VpnControllerFixture::setDefault(const QString& id)
{
    runTask(graph->defaultServerId().set(id));
}

void VpnControllerFixture::routeAccountServers(const nlohmann::ordered_json& entries)
{
    account.on("GET", "/app/servers",
               FakeHttpReply{.status = 200,
                             .headers = {{"Content-Type", "application/json"}},
                             .body = QByteArray::fromStdString(entries.dump())});
}

void VpnControllerFixture::reportStatus(const QString& word)
{
    runner->pushStatus(word);
    // Polls in steps of 5 ms and gives up after 400 of them without reporting anything; a status
    // that never arrives shows up in the caller's own checks.
    for (int waited = 0; graph->vpnStatus().state() != vpnStateFromWord(word) && waited < 2000; waited += 5)
        QTest::qWait(5);
}

} // namespace orbvane::test
