#include "tests/core/vpn/vpn_controller_fixture.h"

#include "core/models/trojan_server.h"
#include "core/models/vless_server.h"
#include "core/models/wireguard_server.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_platform_channel.h"
#include "tests/support/run_task.h"

#include <QCoroTimer>
#include <QTimer>
#include <QtTest/QTest>

namespace orbvane::test {

namespace {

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
    coreOptions.billing.accountBase = account.url(QString()).toString();
    coreOptions.billing.relayBase = coreOptions.billing.accountBase;
    coreOptions.billing.timeout = std::chrono::milliseconds(2000);
    core = std::make_unique<CoreServices>(std::move(coreOptions));
    RoutingRepository& routing = core->routing();

    runner = std::make_unique<FakeRunner>(messenger.platformEnd());
    runner->script(QStringLiteral("prepare"), FakeRunnerAnswer::reply(true));
    runner->script(QStringLiteral("startVpn"), FakeRunnerAnswer::reply({}));
    runner->script(QStringLiteral("stopVpn"), FakeRunnerAnswer::reply({}));
    runner->script(QStringLiteral("getStatus"), FakeRunnerAnswer::reply(QStringLiteral("disconnected")));
    runner->script(QStringLiteral("appLog"), FakeRunnerAnswer::reply({}));
    channel = std::make_unique<VpnPlatformChannel>(messenger.appEnd());

    routingRules = std::make_unique<RoutingRulesNotifier>(routing);
    ruAppRules = std::make_unique<RuAppRulesReconciler>(routing, core->serverList(), *routingRules);
    defaultServerId = std::make_unique<DefaultServerNotifier>(routing);
    ruRouteTarget = std::make_unique<RuRouteTargetNotifier>(routing, *ruAppRules);
    ruDomains = std::make_unique<RuDomainsNotifier>(routing);
    forceTunnel = std::make_unique<ForceTunnelNotifier>(routing);
    ruWideDomains = std::make_unique<RuWideDomainsNotifier>(routing);
    adBlockMode = std::make_unique<AdBlockModeNotifier>(routing);
    splitTunnel = std::make_unique<SplitTunnelNotifier>(routing);
    managedServerIds = std::make_unique<ManagedServerIdsNotifier>(routing);
    ruServerIds = std::make_unique<RuServerIdsNotifier>(routing);
    nonForeignServerIds = std::make_unique<NonForeignServerIdsNotifier>(routing);
    whitelistServerIds = std::make_unique<WhitelistServerIdsNotifier>(routing);
    proxyServerIds = std::make_unique<ProxyServerIdsNotifier>(routing);
    serverGroups = std::make_unique<ServerGroupsNotifier>(routing);
    bootVpn = std::make_unique<BootVpnNotifier>(*channel);
    status = std::make_unique<VpnStatusNotifier>(*channel, routing);
    status->listen();

    options.pings.random = random;
    options.pings.measure = [this](QString host, int port) -> QCoro::Task<std::optional<qint64>> {
        ++pingCalls;
        const std::chrono::milliseconds delay = pingDelay;
        const QString key = QStringLiteral("%1:%2").arg(host).arg(port);
        const std::optional<qint64> ms = pingMs.contains(key) ? std::optional<qint64>(pingMs[key]) : std::nullopt;
        if (delay.count() > 0) {
            auto sleeping = sleepFor(delay);
            co_await std::move(sleeping);
        }
        co_return ms;
    };
    controller = std::make_unique<VpnController>(
        VpnControllerDeps{
            .routing = routing,
            .preferences = core->preferences(),
            .billing = core->billing(),
            .serverList = core->serverList(),
            .serverLiveness = core->serverLiveness(),
            .channel = *channel,
            .status = *status,
            .bootVpn = *bootVpn,
            .defaultServerId = *defaultServerId,
            .routingRules = *routingRules,
            .splitTunnel = *splitTunnel,
            .adBlockMode = *adBlockMode,
            .ruRouteTarget = *ruRouteTarget,
            .ruDomains = *ruDomains,
            .ruWideDomains = *ruWideDomains,
            .forceTunnel = *forceTunnel,
            .managedServerIds = *managedServerIds,
            .ruServerIds = *ruServerIds,
            .nonForeignServerIds = *nonForeignServerIds,
            .whitelistServerIds = *whitelistServerIds,
            .proxyServerIds = *proxyServerIds,
            .serverGroups = *serverGroups,
            .myServerIds = core->myServerIds(),
            .homeLanSubnets = core->homeLanSubnets(),
            .homeLanProbes = core->homeLanProbes(),
            .homeRouteServerId = core->homeRouteServerId(),
            .internetRouteServerIds = core->internetRouteServerIds(),
        },
        std::move(options));
    QTest::qWait(1);
}

VpnControllerFixture::~VpnControllerFixture()
{
    controller.reset();
    status.reset();
    runTask(core->flush());
}

Server VpnControllerFixture::vless(const QString& id, const QString& address)
{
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
    server.port = 51820;
    server.privateKey = QStringLiteral("cHJpdmF0ZWtleXByaXZhdGVrZXlwcml2YXRla2V5MDA=");
    server.peerPublicKey = QStringLiteral("cHVibGlja2V5cHVibGlja2V5cHVibGlja2V5cHVibDA=");
    return server;
}

void VpnControllerFixture::addServers(const ServerList& servers)
{
    for (const Server& server : servers)
        runTask(core->serverList().add(server));
}

void VpnControllerFixture::setDefault(const QString& id)
{
    runTask(defaultServerId->set(id));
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
    for (int waited = 0; status->state() != vpnStateFromWord(word) && waited < 2000; waited += 5)
        QTest::qWait(5);
}

} // namespace orbvane::test
