#pragma once

#include <string>

namespace orbvane::daemon {

// The installed support folder; everything the daemon keeps lives below it.
inline constexpr const char* kSupportDir = "/Library/Application Support/HalvoraConnect";

// Where the daemon keeps its files. The defaults are the installed
// locations; --support-dir DIR moves everything under DIR so the daemon can
// run unprivileged in tests. SupportFolder creates and checks the folders.
struct DaemonPaths {
    std::string supportDir = kSupportDir;

    // Engine executables and rule-set files.
    std::string binDir() const { return supportDir + "/bin"; }
    // Generated configurations, markers, the log and the boot profile.
    std::string dataDir() const { return supportDir + "/run"; }
    std::string socketPath() const { return supportDir + "/helper.sock"; }
    std::string bootDir() const { return dataDir() + "/boot"; }
    // The user the installer allows to use the socket besides root (a
    // decimal uid on one line; the file must be root-owned).
    std::string allowedUidFile() const { return supportDir + "/allowed-uid"; }
};

} // namespace orbvane::daemon
