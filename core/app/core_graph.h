#pragma once

#include "core/network/update_service_options.h"
#include "core/vpn/vpn_controller.h"

#include <memory>

namespace orbvane {

class AdBlockModeNotifier;
class AlwaysOnEnabledNotifier;
class BootVpnBusyNotifier;
class BootVpnNotifier;
class ChannelMessenger;
class CoreServices;
class DefaultServerNotifier;
class ForceTunnelNotifier;
class KillSwitchNotifier;
class ManagedServerIdsNotifier;
class NonForeignServerIdsNotifier;
class ProxyServerIdsNotifier;
class RoutingRulesNotifier;
class RuAppRulesReconciler;
class RuAppsBypassNotifier;
class RuDomainsNotifier;
class RuRouteTargetNotifier;
class RuServerIdsNotifier;
class RuWideDomainsNotifier;
class SelfServerController;
class SelfServerWgController;
class ServerGroupsNotifier;
class SlotAutostartService;
class SplitTunnelNotifier;
class TimerSource;
class UpdateCheckNotifier;
class UpdateRecheckService;
class UpdateService;
class VpnPlatformChannel;
class VpnStatusNotifier;
class WhitelistServerIdsNotifier;

struct CoreGraphOptions {
    VpnControllerOptions vpn;
    UpdateServiceOptions update;
};

// The core objects that work through the runner's channel, built once for
// the run over CoreServices in dependency order: the platform channel, the
// routing state the tunnel is built from, the VPN status and controller,
// the own servers on this computer, the update check and the slot
// autostart. The app's container owns one and hands its objects to the
// screens; tests and the devtool build one the same way.
//
// `core`, `messenger` (the app's end) and `timers` must outlive the graph.
class CoreGraph {
public:
    using Options = CoreGraphOptions;

    CoreGraph(CoreServices& core, ChannelMessenger& messenger, TimerSource& timers, Options options = {});
    ~CoreGraph();
    CoreGraph(const CoreGraph&) = delete;
    CoreGraph& operator=(const CoreGraph&) = delete;

    // "orbvane/vpn" and "orbvane/vpn_status".
    VpnPlatformChannel& vpnChannel() { return *_vpnChannel; }

    // --- routing state ------------------------------------------------------
    RoutingRulesNotifier& routingRules() { return *_routingRules; }
    DefaultServerNotifier& defaultServerId() { return *_defaultServerId; }
    KillSwitchNotifier& killSwitch() { return *_killSwitch; }
    RuRouteTargetNotifier& ruRouteTarget() { return *_ruRouteTarget; }
    RuDomainsNotifier& ruDomains() { return *_ruDomains; }
    ForceTunnelNotifier& forceTunnel() { return *_forceTunnel; }
    RuWideDomainsNotifier& ruWideDomains() { return *_ruWideDomains; }
    RuAppsBypassNotifier& ruAppsBypass() { return *_ruAppsBypass; }
    AdBlockModeNotifier& adBlockMode() { return *_adBlockMode; }
    // Its re-apply hook re-applies through the VPN controller.
    SplitTunnelNotifier& splitTunnel() { return *_splitTunnel; }
    ManagedServerIdsNotifier& managedServerIds() { return *_managedServerIds; }
    RuServerIdsNotifier& ruServerIds() { return *_ruServerIds; }
    NonForeignServerIdsNotifier& nonForeignServerIds() { return *_nonForeignServerIds; }
    WhitelistServerIdsNotifier& whitelistServerIds() { return *_whitelistServerIds; }
    ProxyServerIdsNotifier& proxyServerIds() { return *_proxyServerIds; }
    ServerGroupsNotifier& serverGroups() { return *_serverGroups; }
    BootVpnNotifier& bootVpn() { return *_bootVpn; }
    BootVpnBusyNotifier& bootVpnBusy() { return *_bootVpnBusy; }
    AlwaysOnEnabledNotifier& alwaysOnEnabled() { return *_alwaysOnEnabled; }

    // --- the tunnel -----------------------------------------------------------
    // Listens from the start; restores the owner slot of a boot VPN tunnel.
    VpnStatusNotifier& vpnStatus() { return *_vpnStatus; }
    VpnController& vpnController() { return *_vpnController; }

    // --- own servers on this computer -----------------------------------------
    // The VLESS+Reality server with the routing through own servers, and the
    // WireGuard server; nothing starts until their autostart is run.
    SelfServerController& selfServer() { return *_selfServer; }
    SelfServerWgController& selfServerWg() { return *_selfServerWg; }

    // --- background services --------------------------------------------------
    // Starts and keeps the file servers of the account slots running once
    // ensureStarted() is called.
    SlotAutostartService& slotAutostart() { return *_slotAutostart; }
    // Whether a newer version is published; refresh() checks again.
    UpdateCheckNotifier& updateCheck() { return *_updateCheck; }
    // Checks again every 3 hours once started.
    UpdateRecheckService& updateRecheck() { return *_updateRecheck; }

private:
    VpnControllerDeps vpnControllerDeps(CoreServices& core);

    // Declared in the order of construction: later members use earlier ones
    // and go first.
    std::unique_ptr<VpnPlatformChannel> _vpnChannel;
    std::unique_ptr<RoutingRulesNotifier> _routingRules;
    std::unique_ptr<RuAppRulesReconciler> _ruAppRules;
    std::unique_ptr<DefaultServerNotifier> _defaultServerId;
    std::unique_ptr<KillSwitchNotifier> _killSwitch;
    std::unique_ptr<RuRouteTargetNotifier> _ruRouteTarget;
    std::unique_ptr<RuDomainsNotifier> _ruDomains;
    std::unique_ptr<ForceTunnelNotifier> _forceTunnel;
    std::unique_ptr<RuWideDomainsNotifier> _ruWideDomains;
    std::unique_ptr<RuAppsBypassNotifier> _ruAppsBypass;
    std::unique_ptr<AdBlockModeNotifier> _adBlockMode;
    std::unique_ptr<SplitTunnelNotifier> _splitTunnel;
    std::unique_ptr<ManagedServerIdsNotifier> _managedServerIds;
    std::unique_ptr<RuServerIdsNotifier> _ruServerIds;
    std::unique_ptr<NonForeignServerIdsNotifier> _nonForeignServerIds;
    std::unique_ptr<WhitelistServerIdsNotifier> _whitelistServerIds;
    std::unique_ptr<ProxyServerIdsNotifier> _proxyServerIds;
    std::unique_ptr<ServerGroupsNotifier> _serverGroups;
    std::unique_ptr<BootVpnNotifier> _bootVpn;
    std::unique_ptr<BootVpnBusyNotifier> _bootVpnBusy;
    std::unique_ptr<AlwaysOnEnabledNotifier> _alwaysOnEnabled;
    std::unique_ptr<VpnStatusNotifier> _vpnStatus;
    std::unique_ptr<VpnController> _vpnController;
    std::unique_ptr<SlotAutostartService> _slotAutostart;
    std::unique_ptr<UpdateService> _updateService;
    std::unique_ptr<UpdateCheckNotifier> _updateCheck;
    std::unique_ptr<UpdateRecheckService> _updateRecheck;
    std::unique_ptr<SelfServerController> _selfServer;
    std::unique_ptr<SelfServerWgController> _selfServerWg;
};

} // namespace orbvane
