/*
 * Creates the support folder and its bin and run folders, returning the first failure as text or
 * an empty string.
 */
#include "daemon/daemon_paths.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace orbvane::daemon {

std::string DaemonPaths::ensureDirs() const
{
    std::error_code ec;
    for (const auto& dir : {supportDir, binDir(), dataDir()}) {
        std::filesystem::create_directories(dir, ec);
        if (ec)
            return "cannot create " + dir + ": " + ec.message();
    }
    // Applied on every call, so a run folder that already existed is narrowed to its owner too.
    if (::chmod(dataDir().c_str(), 0700) != 0)
        return "cannot restrict " + dataDir() + ": " + std::strerror(errno);
    return {};
}

} // namespace orbvane::daemon
