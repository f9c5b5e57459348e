#pragma once

#include <memory>

namespace orbvane {

class AdBlockModeNotifier;
class AlwaysOnEnabledNotifier;
class BillingApiService;
class BootVpnBusyNotifier;
class BootVpnNotifier;
class ChannelMessenger;
class Clock;
class CoreServices;
class DefaultServerNotifier;
class FlagNotifier;
class ForceTunnelNotifier;
class HomeLanProbesNotifier;
class HomeLanSubnetsNotifier;
class HomeRouteServerIdNotifier;
class InternetRouteServerIdsNotifier;
class Keychain;
class KillSwitchNotifier;
class ManagedServerIdsNotifier;
class MyServerIdsNotifier;
class NonForeignServerIdsNotifier;
class PreferenceStore;
class ProxyServerIdsNotifier;
class RoutingRepository;
class RoutingRulesNotifier;
class RuAppRulesReconciler;
class RuAppsBypassNotifier;
class RuDomainsNotifier;
class RuRouteTargetNotifier;
class RuServerIdsNotifier;
class RuWideDomainsNotifier;
class ServerGroupsNotifier;
class ServersNotifier;
class SplitTunnelNotifier;
class VpnController;
class VpnPlatformChannel;
class VpnStatusNotifier;
class WhitelistServerIdsNotifier;

// What the screens are built over: the app library's services (each
// accessor of those hands out the one in CoreServices), the one platform
// channel over the runner's messenger, and the routing state the screens
// and the VPN controller watch. Everything lives as long as the container.
class AppContainer {
public:
    // `core` and `messenger` (the app's end) must outlive the container.
    AppContainer(CoreServices& core, ChannelMessenger& messenger);
    ~AppContainer();
    AppContainer(const AppContainer&) = delete;
    AppContainer& operator=(const AppContainer&) = delete;

    CoreServices& core() { return _core; }

    PreferenceStore& preferences();
    Keychain& keychain();
    Clock& clock();
    RoutingRepository& routing();
    BillingApiService& billing();
    ServersNotifier& serverList();
    MyServerIdsNotifier& myServerIds();
    HomeLanSubnetsNotifier& homeLanSubnets();
    HomeLanProbesNotifier& homeLanProbes();
    HomeRouteServerIdNotifier& homeRouteServerId();
    InternetRouteServerIdsNotifier& internetRouteServerIds();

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
    // The VPN controller sets its re-apply hook.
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
    // The one controller; fills the split tunnel's re-apply hook.
    VpnController& vpnController() { return *_vpnController; }
    // Set by the connect button while its connect or disconnect runs.
    FlagNotifier& vpnBusy() { return *_vpnBusy; }
    // Set by the pre-UI auto-connect, read and reset by the home screen.
    FlagNotifier& vpnStartupAutoconnectPending() { return *_vpnStartupAutoconnectPending; }
    FlagNotifier& vpnStartupAutoconnectSucceeded() { return *_vpnStartupAutoconnectSucceeded; }

private:
    // Declared in the order of construction: later members use earlier ones.
    CoreServices& _core;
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
    std::unique_ptr<FlagNotifier> _vpnBusy;
    std::unique_ptr<FlagNotifier> _vpnStartupAutoconnectPending;
    std::unique_ptr<FlagNotifier> _vpnStartupAutoconnectSucceeded;
};

} // namespace orbvane
