#pragma once

#include "daemon/daemon_paths.h"
#include "daemon/unique_fd.h"

#include <memory>
#include <string>

namespace orbvane::daemon {

// An engine executable in bin/, opened for running.
struct EngineExecutable {
    // Empty when it cannot be run.
    UniqueFd fd;
    // Why it cannot be run: the system's description, or why it is not
    // trusted.
    std::string error;
    // It is there, but not trusted.
    bool untrusted = false;
};

// The daemon's support folder with bin/, run/ and run/boot/, checked at
// start and from then on reached only through descriptors held for the
// whole run. The daemon runs as root and executes, writes and reads here:
// a folder another user owns, may write, or has swapped for a link would
// let that user have their program run as root or a root write land in a
// file of their choosing.
class SupportFolder {
public:
    // Creates what is missing (the support folder with missing parents and
    // bin/ with mode 0755, run/ with 0700, whatever the umask), then opens
    // each folder and checks it, run/boot/ too when it exists: it must be a
    // real folder, not a link, owned by the daemon's user, that group and
    // others cannot write. run/ is then narrowed to 0700. Nothing, with
    // error naming the folder and why, when one fails the check.
    static std::unique_ptr<SupportFolder> open(const DaemonPaths& paths, std::string& error);

    const DaemonPaths& paths() const { return _paths; }
    int supportFd() const { return _support.get(); }
    int binFd() const { return _bin.get(); }
    int runFd() const { return _run.get(); }

    // Holds run/helper.lock for as long as this lives, so that a second
    // daemon on the same folder stops instead of taking over the socket.
    // An empty text, or why the lock cannot be had.
    std::string lock();

    // run/boot/ (created with mode 0700 when create is set and it is
    // missing), narrowed to 0700 and checked like the other folders.
    // Nothing, with error set, when it is missing or fails the check.
    UniqueFd bootFolder(bool create, std::string& error) const;

    // name in bin/, opened for running when it is a regular file owned by
    // root or the daemon's user that group and others cannot write.
    EngineExecutable openEngine(const std::string& name) const;

private:
    explicit SupportFolder(DaemonPaths paths) : _paths(std::move(paths)) {}

    const DaemonPaths _paths;
    UniqueFd _support;
    UniqueFd _bin;
    UniqueFd _run;
    UniqueFd _lock;
};

} // namespace orbvane::daemon
