#pragma once

namespace orbvane {

class AppContainer;
class FixtureVlessServerPort;
class FixtureWgServerPort;

// The my-server page's fixture sections, seeded once the container exists:
//   "vless": {"run", "error", "externalHost", "upnp": {...}, "busy", "params"}
//   "wg": the same with WireGuard "params", and "routeHint": [SUBNET, ADDRESS]
//   "autostart", "wgAutostart": true or false
//   "myServerIds": [ID], "internetRoute": [ID], "lanSubnets": {ID: CIDR}
// "vless" and "wg" (and the autostart flags) put stand-ins answering from
// them in the controllers' place. Registers each once.
void registerMyServerFixtureSections();

// The container's stand-in for each server, put in place of the controller
// first when it is not one yet.
FixtureVlessServerPort& vlessStandIn(AppContainer& container);
FixtureWgServerPort& wgStandIn(AppContainer& container);

} // namespace orbvane
