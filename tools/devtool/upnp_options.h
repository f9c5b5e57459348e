#pragma once

#include "core/selfserver/upnp_settings.h"
#include "tools/devtool/args.h"

#include <chrono>

namespace orbvane::devtool {

class DevtoolContext;

// The options that point the own-server network code at stand-ins:
//   --ssdp-target HOST:PORT  where M-SEARCH goes (239.255.255.250:1900)
//   --interfaces FILE|system [{"name","addresses"}] or the system's list
//   --timeout-ms N           the UPnP client's time-out (3000)
//   --echo URL,URL           the IP echo services
ArgTable upnpOptions();

// Throws UsageError for malformed values.
UpnpSettings upnpSettingsFrom(DevtoolContext& ctx, const Args& args);
// The interface list of --interfaces: none for "system" or when absent.
std::optional<LanInterfaceList> interfacesFrom(DevtoolContext& ctx, const Args& args);

} // namespace orbvane::devtool
