#pragma once

#include "daemon/scheduler.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orbvane::daemon {

class SupportFolder;

// A short run of an engine from bin/ that prints something and ends: its
// version, a key pair. A client waits for it, so it never waits longer than
// its time-out, nor once that client has left: then the query's whole
// process group is killed.
struct EngineQuery {
    // The executable's name in bin/.
    std::string name;
    std::vector<std::string> args;
    std::chrono::milliseconds timeout;
    // The connection of the client that asked; -1 when none waits.
    int watchedConnection = -1;
    bool discardStderr = false;
};

struct EngineQueryResult {
    // Everything the engine printed until it ended; nothing when it could
    // not be started, did not end within the time-out or its client left.
    std::optional<std::string> output;
    // Why there is no output.
    std::string error;
    // The executable is there, but not trusted.
    bool untrusted = false;
    bool timedOut = false;
    bool clientLeft = false;
};

// Runs the query to its end, with the run folder as its working folder;
// the time-out runs on scheduler's clock.
EngineQueryResult runEngineQuery(const SupportFolder& folder, Scheduler& scheduler, const EngineQuery& query);

} // namespace orbvane::daemon
