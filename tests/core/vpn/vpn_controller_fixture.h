#pragma once

#include "channel/in_process_messenger.h"
#include "core/app/core_services.h"
#include "core/routing/ad_block_mode_notifier.h"
#include "core/routing/boot_vpn_notifier.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/force_tunnel_notifier.h"
#include "core/routing/managed_server_ids_notifier.h"
#include "core/routing/non_foreign_server_ids_notifier.h"
#include "core/routing/proxy_server_ids_notifier.h"
#include "core/routing/routing_rules_notifier.h"
#include "core/routing/ru_app_rules_reconciler.h"
#include "core/routing/ru_domains_notifier.h"
#include "core/routing/ru_route_target_notifier.h"
#include "core/routing/ru_server_ids_notifier.h"
#include "core/routing/ru_wide_domains_notifier.h"
#include "core/routing/server_groups_notifier.h"
#include "core/routing/split_tunnel_notifier.h"
#include "core/routing/whitelist_server_ids_notifier.h"
#include "core/storage/memory_keychain.h"
#include "core/util/clock.h"
#include "core/vpn/random_source.h"
#include "core/vpn/vpn_controller.h"
#include "core/vpn/vpn_status_notifier.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_runner.h"
#include "tests/support/temp_dir.h"

#include <QMap>

namespace orbvane::test {

// Draws scripted numbers in turn (the last repeats) and records the bounds
// asked for.
class ScriptedRandom : public RandomSource {
public:
    QList<quint64> draws{0};
    QList<quint64> bounds;
    quint64 below(quint64 bound) override
    {
        bounds.append(bound);
        const quint64 next = draws.size() > 1 ? draws.takeFirst() : draws.first();
        return next % bound;
    }
};

// A VPN controller over real services and routing state, with the runner
// played by a script, the account server by a local fake (no servers list
// unless a test routes one), scripted connect times by host:port (none
// measured unless listed) and scripted draws.
class VpnControllerFixture {
public:
    explicit VpnControllerFixture(VpnControllerOptions options = {});
    ~VpnControllerFixture();

    QMap<QString, qint64> pingMs; // "host:port" -> ms; absent: unreachable
    std::chrono::milliseconds pingDelay{0};
    int pingCalls = 0;
    std::shared_ptr<ScriptedRandom> random = std::make_shared<ScriptedRandom>();

    FakeHttpServer account;
    TempDir dir;
    std::unique_ptr<CoreServices> core;
    InProcessMessenger messenger;
    std::unique_ptr<FakeRunner> runner;
    std::unique_ptr<VpnPlatformChannel> channel;
    std::unique_ptr<RoutingRulesNotifier> routingRules;
    std::unique_ptr<RuAppRulesReconciler> ruAppRules;
    std::unique_ptr<DefaultServerNotifier> defaultServerId;
    std::unique_ptr<RuRouteTargetNotifier> ruRouteTarget;
    std::unique_ptr<RuDomainsNotifier> ruDomains;
    std::unique_ptr<ForceTunnelNotifier> forceTunnel;
    std::unique_ptr<RuWideDomainsNotifier> ruWideDomains;
    std::unique_ptr<AdBlockModeNotifier> adBlockMode;
    std::unique_ptr<SplitTunnelNotifier> splitTunnel;
    std::unique_ptr<ManagedServerIdsNotifier> managedServerIds;
    std::unique_ptr<RuServerIdsNotifier> ruServerIds;
    std::unique_ptr<NonForeignServerIdsNotifier> nonForeignServerIds;
    std::unique_ptr<WhitelistServerIdsNotifier> whitelistServerIds;
    std::unique_ptr<ProxyServerIdsNotifier> proxyServerIds;
    std::unique_ptr<ServerGroupsNotifier> serverGroups;
    std::unique_ptr<BootVpnNotifier> bootVpn;
    std::unique_ptr<VpnStatusNotifier> status;
    std::unique_ptr<VpnController> controller;

    // A VLESS server at address:443.
    static Server vless(const QString& id, const QString& address);
    static Server trojan(const QString& id, const QString& address);
    static Server wireGuard(const QString& id, const QString& address);

    void addServers(const ServerList& servers);
    void setDefault(const QString& id);
    // Answers GET /app/servers with these entries.
    void routeAccountServers(const nlohmann::ordered_json& entries);
    // The runner reports this status word; waits until it is published.
    void reportStatus(const QString& word);
    QList<MethodCall> starts() const { return runner->callsOf(QStringLiteral("startVpn")); }
};

} // namespace orbvane::test
