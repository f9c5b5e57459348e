#pragma once

#include <string>

namespace orbvane::daemon {

// Paths of the system tools the daemon runs through its command runner.
struct SystemTools {
    std::string route = "/sbin/route";
    std::string sysctl = "/usr/sbin/sysctl";
};

} // namespace orbvane::daemon
