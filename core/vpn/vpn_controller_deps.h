#pragma once

namespace orbvane {

class AdBlockModeNotifier;
class BootVpnNotifier;
class CoreServices;
class DefaultServerNotifier;
class ForceTunnelNotifier;
class ManagedServerIdsNotifier;
class NonForeignServerIdsNotifier;
class ProxyServerIdsNotifier;
class RoutingRulesNotifier;
class RuDomainsNotifier;
class RuRouteTargetNotifier;
class RuServerIdsNotifier;
class RuWideDomainsNotifier;
class ServerGroupsNotifier;
class SplitTunnelNotifier;
class VpnPlatformChannel;
class VpnStatusNotifier;
class WhitelistServerIdsNotifier;

// What the VPN controller reads and writes: the app's services and the
// routing state, all owned by the composition root and outliving it.
struct VpnControllerDeps {
    CoreServices& core;
    VpnPlatformChannel& channel;
    VpnStatusNotifier& status;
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
    BootVpnNotifier& bootVpn;
};

} // namespace orbvane
