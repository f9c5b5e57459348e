#pragma once

#include <string>

namespace orbvane::daemon {

// Paths of the system tools the daemon runs through its command runner.
struct SystemTools {
    std::string route = "/sbin/route";
    std::string sysctl = "/usr/sbin/sysctl";
    // Where Debian keeps it; the probe passes Linux ping options.
    std::string ping = "/bin/ping";
};

} // namespace orbvane::daemon
