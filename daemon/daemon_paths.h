#pragma once

#include <string>

namespace orbvane::daemon {

// Where the daemon keeps its files. The defaults are the installed
// locations; --support-dir DIR moves everything under DIR so the daemon can
// run unprivileged in tests.
struct DaemonPaths {
    std::string supportDir = "/Library/Application Support/HalvoraConnect";

    std::string binDir() const { return supportDir + "/bin"; }
    std::string dataDir() const { return supportDir + "/run"; }
    std::string socketPath() const { return supportDir + "/helper.sock"; }

    // Creates the support, bin and run folders where missing; the run folder
    // holds secrets and is owner-only. Returns an empty text on success,
    // else the reason.
    std::string ensureDirs() const;
};

} // namespace orbvane::daemon
