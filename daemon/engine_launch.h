#pragma once

#include "daemon/scheduler.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace orbvane::daemon {

class ChildProcess;
class DaemonLog;
class SupportFolder;

// An engine run from the trusted bin/ folder with the run folder as its
// working folder.
struct EngineLaunch {
    // The executable's name in bin/.
    std::string name;
    std::vector<std::string> args;
    // Every line the engine prints is logged under this tag.
    std::string logTag;
    // "NAME=value" entries added to the daemon's environment.
    std::vector<std::string> extraEnv;
};

// The started engine, or nothing with error set (an executable that is
// there but not trusted is also logged under "helper").
std::unique_ptr<ChildProcess> launchEngine(const SupportFolder& folder, DaemonLog& log, const EngineLaunch& launch,
                                           std::string& error);

// Ends a child: SIGTERM, and SIGKILL when it still runs after grace (a
// timer of scheduler); returns once it has ended and its output is
// detached.
void endChild(ChildProcess& child, Scheduler& scheduler, std::chrono::milliseconds grace);

} // namespace orbvane::daemon
