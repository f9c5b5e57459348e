/*
 * Bundles what an own-server controller works with: stores and HTTP client from the core services,
 * channel, timers and UPnP settings from the caller.
 */
#include "core/selfserver/self_server_deps.h"

#include "core/app/core_services.h"

namespace orbvane {

SelfServerDeps SelfServerDeps::from(CoreServices& core, VpnPlatformChannel& channel, TimerSource& timers,
                                    UpnpSettings upnp)
{
    return SelfServerDeps{core.selfServers(), core.preferences(), core.keychain(), channel, core.http(), timers,
                          std::move(upnp)};
}

} // namespace orbvane
