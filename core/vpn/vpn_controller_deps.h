#pragma once

namespace orbvane {

class AdBlockModeNotifier;
class BillingApiService;
class BootVpnNotifier;
class DefaultServerNotifier;
class ForceTunnelNotifier;
class HomeLanProbesNotifier;
class HomeLanSubnetsNotifier;
class HomeRouteServerIdNotifier;
class InternetRouteServerIdsNotifier;
class ManagedServerIdsNotifier;
class MyServerIdsNotifier;
class NonForeignServerIdsNotifier;
class PreferenceStore;
class ProxyServerIdsNotifier;
class RoutingRepository;
class RoutingRulesNotifier;
class RuDomainsNotifier;
class RuRouteTargetNotifier;
class RuServerIdsNotifier;
class RuWideDomainsNotifier;
class ServerGroupsNotifier;
class ServerLivenessNotifier;
class ServersNotifier;
class SplitTunnelNotifier;
class VpnPlatformChannel;
class VpnStatusNotifier;
class WhitelistServerIdsNotifier;

// What the VPN controller reads and writes, each outliving it.
struct VpnControllerDeps {
    // --- the app's services ---------------------------------------------------
    // The owner slot, network transports and the last automatic choice.
    RoutingRepository& routing;
    // The home LAN the running tunnel reaches.
    PreferenceStore& preferences;
    // The account's server list and per-device configurations.
    BillingApiService& billing;
    ServersNotifier& serverList;
    ServerLivenessNotifier& serverLiveness;
    // --- the runner -----------------------------------------------------------
    VpnPlatformChannel& channel;
    VpnStatusNotifier& status;
    BootVpnNotifier& bootVpn;
    // --- the routing state the start request is built from --------------------
    DefaultServerNotifier& defaultServerId;
    RoutingRulesNotifier& routingRules;
    SplitTunnelNotifier& splitTunnel;
    AdBlockModeNotifier& adBlockMode;
    RuRouteTargetNotifier& ruRouteTarget;
    RuDomainsNotifier& ruDomains;
    RuWideDomainsNotifier& ruWideDomains;
    ForceTunnelNotifier& forceTunnel;
    ManagedServerIdsNotifier& managedServerIds;
    RuServerIdsNotifier& ruServerIds;
    NonForeignServerIdsNotifier& nonForeignServerIds;
    WhitelistServerIdsNotifier& whitelistServerIds;
    ProxyServerIdsNotifier& proxyServerIds;
    ServerGroupsNotifier& serverGroups;
    // --- the routes through own servers ----------------------------------------
    MyServerIdsNotifier& myServerIds;
    HomeLanSubnetsNotifier& homeLanSubnets;
    HomeLanProbesNotifier& homeLanProbes;
    HomeRouteServerIdNotifier& homeRouteServerId;
    InternetRouteServerIdsNotifier& internetRouteServerIds;
};

} // namespace orbvane
