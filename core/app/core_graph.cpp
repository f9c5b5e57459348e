/*
 * Builds the run's long-lived objects and wires them to each other. Routing notifiers come first,
 * then the VPN status and the controller that reads them, then the services that work on top: slot
 * autostart, update checks and the own servers. Dependencies are passed in at construction, except
 * for one link that would form a circle, the split tunnel's way back to the controller, which is
 * set once both exist. Shared data such as the server list and the home LAN state stays in
 * CoreServices, and the graph only passes it on.
 */
#include "core/app/core_graph.h"

#include "core/app/core_services.h"
#include "core/fileserver/slot_autostart_deps.h"
#include "core/fileserver/slot_autostart_service.h"
#include "core/network/billing_api_service.h"
#include "core/network/update_check_notifier.h"
#include "core/network/update_recheck_service.h"
#include "core/network/update_service.h"
#include "core/routing/ad_block_mode_notifier.h"
#include "core/routing/always_on_enabled_notifier.h"
#include "core/routing/boot_vpn_busy_notifier.h"
#include "core/routing/boot_vpn_notifier.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/force_tunnel_notifier.h"
#include "core/routing/kill_switch_notifier.h"
#include "core/routing/managed_server_ids_notifier.h"
#include "core/routing/non_foreign_server_ids_notifier.h"
#include "core/routing/proxy_server_ids_notifier.h"
#include "core/routing/routing_rules_notifier.h"
#include "core/routing/ru_app_rules_reconciler.h"
#include "core/routing/ru_apps_bypass_notifier.h"
#include "core/routing/ru_domains_notifier.h"
#include "core/routing/ru_route_target_notifier.h"
#include "core/routing/ru_server_ids_notifier.h"
#include "core/routing/ru_wide_domains_notifier.h"
#include "core/routing/server_groups_notifier.h"
#include "core/routing/split_tunnel_notifier.h"
#include "core/routing/whitelist_server_ids_notifier.h"
#include "core/selfserver/self_server_controller.h"
#include "core/selfserver/self_server_deps.h"
#include "core/selfserver/self_server_vpn.h"
#include "core/selfserver/self_server_wg_controller.h"
#include "core/vpn/vpn_platform_channel.h"
#include "core/vpn/vpn_status_notifier.h"

namespace orbvane {
namespace {

// A free function with a pointer parameter, because a coroutine copies its parameters into its own
// frame. Were the lambda that calls it a coroutine itself, its capture would live only as long as
// the lambda object. Whatever refresh() yields is dropped, as the recheck service is given a task
// without a result.
QCoro::Task<void> checkForUpdate(UpdateCheckNotifier* check)
{
    auto checking = check->refresh();
    co_await std::move(checking);
}

} // namespace

// Members are initialized in the order the header declares them, whatever the order written here,
// so moving a declaration can make an initializer dereference a pointer that is not built yet. For
// example, _ruAppRules needs _routingRules, and both _ruRouteTarget and _ruAppsBypass need
// _ruAppRules. The autostart lambdas keep a reference to `core` and call it later, not during
// construction. The recheck lambda holds a plain pointer to _updateCheck, which is declared before
// _updateRecheck and so outlives it.
CoreGraph::CoreGraph(CoreServices& core, ChannelMessenger& messenger, TimerSource& timers, Options options)
    : _vpnChannel(std::make_unique<VpnPlatformChannel>(messenger)),
      _routingRules(std::make_unique<RoutingRulesNotifier>(core.routing())),
      _ruAppRules(std::make_unique<RuAppRulesReconciler>(core.routing(), core.serverList(), *_routingRules)),
      _defaultServerId(std::make_unique<DefaultServerNotifier>(core.routing())),
      _killSwitch(std::make_unique<KillSwitchNotifier>(core.routing())),
      _ruRouteTarget(std::make_unique<RuRouteTargetNotifier>(core.routing(), *_ruAppRules)),
      _ruDomains(std::make_unique<RuDomainsNotifier>(core.routing())),
      _forceTunnel(std::make_unique<ForceTunnelNotifier>(core.routing())),
      _ruWideDomains(std::make_unique<RuWideDomainsNotifier>(core.routing())),
      _ruAppsBypass(std::make_unique<RuAppsBypassNotifier>(core.routing(), core.billing(), *_vpnChannel, *_ruAppRules)),
      _adBlockMode(std::make_unique<AdBlockModeNotifier>(core.routing())),
      _splitTunnel(std::make_unique<SplitTunnelNotifier>(core.routing())),
      _managedServerIds(std::make_unique<ManagedServerIdsNotifier>(core.routing())),
      _ruServerIds(std::make_unique<RuServerIdsNotifier>(core.routing())),
      _nonForeignServerIds(std::make_unique<NonForeignServerIdsNotifier>(core.routing())),
      _whitelistServerIds(std::make_unique<WhitelistServerIdsNotifier>(core.routing())),
      _proxyServerIds(std::make_unique<ProxyServerIdsNotifier>(core.routing())),
      _serverGroups(std::make_unique<ServerGroupsNotifier>(core.routing())),
      _bootVpn(std::make_unique<BootVpnNotifier>(*_vpnChannel)), _bootVpnBusy(std::make_unique<BootVpnBusyNotifier>()),
      _alwaysOnEnabled(std::make_unique<AlwaysOnEnabledNotifier>()),
      _vpnStatus(std::make_unique<VpnStatusNotifier>(*_vpnChannel, core.routing())),
      _vpnController(std::make_unique<VpnController>(vpnControllerDeps(core), std::move(options.vpn))),
      _slotAutostart(std::make_unique<SlotAutostartService>(SlotAutostartDeps{
          .routing = core.routing(),
          .controllerFor = [&core](const QString& clientId) { return core.fileServerController(clientId); },
          .getAccount = [&core](QString clientId) { return core.billing().getAccount(std::move(clientId)); },
          .clock = core.clock(),
          .timers = timers,
          .platform = _vpnChannel.get(),
      })),
      _updateService(std::make_unique<UpdateService>(core.http(), std::move(options.update))),
      _updateCheck(std::make_unique<UpdateCheckNotifier>(*_updateService, core.routing(), *_vpnChannel)),
      _updateRecheck(std::make_unique<UpdateRecheckService>(
          timers, [check = _updateCheck.get()] { return checkForUpdate(check); })),
      _selfServer(std::make_unique<SelfServerController>(
          SelfServerDeps::from(core, *_vpnChannel, timers),
          SelfServerRoutingDeps{
              .servers = core.serverList(),
              .defaultServer = *_defaultServerId,
              .myServerIds = core.myServerIds(),
              .homeLanSubnets = core.homeLanSubnets(),
              .homeLanProbes = core.homeLanProbes(),
              .homeRouteServerId = core.homeRouteServerId(),
              .internetRouteServerIds = core.internetRouteServerIds(),
              .vpn = std::make_shared<VpnControllerLink>(*_vpnController, *_vpnStatus),
          })),
      _selfServerWg(std::make_unique<SelfServerWgController>(SelfServerDeps::from(core, *_vpnChannel, timers)))
{
    // Started in the body, when each member exists, so a status event finds the whole graph built.
    _vpnStatus->listen();
    // The controller takes the split tunnel notifier in its dependencies, so the notifier has to
    // be built first and can get its way back only now. The hook does not own the controller,
    // which is destroyed before the notifier, so it must not be run while the graph is being torn
    // down.
    _splitTunnel->setReapplyHook([controller = _vpnController.get()] { return controller->reapplyIfActive(); });
}

// Defined here because the header only forward-declares most of the owned types, and unique_ptr
// needs the complete type to delete its object.
CoreGraph::~CoreGraph() = default;

// Runs in the middle of the constructor's initializer list, so it may use only members declared
// before _vpnController. Reaching for a later one, such as _slotAutostart, would read a pointer
// whose lifetime has not begun.
VpnControllerDeps CoreGraph::vpnControllerDeps(CoreServices& core)
{
    // Designated initializers must keep the order in which VpnControllerDeps declares its fields.
    // The own-server and home LAN entries come from the same `core` accessors that feed
    // SelfServerRoutingDeps, so the controller and the own server work from the same sources.
    return VpnControllerDeps{
        .routing = core.routing(),
        .preferences = core.preferences(),
        .billing = core.billing(),
        .serverList = core.serverList(),
        .serverLiveness = core.serverLiveness(),
        .channel = *_vpnChannel,
        .status = *_vpnStatus,
        .bootVpn = *_bootVpn,
        .defaultServerId = *_defaultServerId,
        .routingRules = *_routingRules,
        .splitTunnel = *_splitTunnel,
        .adBlockMode = *_adBlockMode,
        .ruRouteTarget = *_ruRouteTarget,
        .ruDomains = *_ruDomains,
        .ruWideDomains = *_ruWideDomains,
        .forceTunnel = *_forceTunnel,
        .managedServerIds = *_managedServerIds,
        .ruServerIds = *_ruServerIds,
        .nonForeignServerIds = *_nonForeignServerIds,
        .whitelistServerIds = *_whitelistServerIds,
        .proxyServerIds = *_proxyServerIds,
        .serverGroups = *_serverGroups,
        .myServerIds = core.myServerIds(),
        .homeLanSubnets = core.homeLanSubnets(),
        .homeLanProbes = core.homeLanProbes(),
        .homeRouteServerId = core.homeRouteServerId(),
        .internetRouteServerIds = core.internetRouteServerIds(),
    };
}

} // namespace orbvane
