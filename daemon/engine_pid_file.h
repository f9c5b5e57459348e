#pragma once

#include "daemon/scheduler.h"

#include <chrono>
#include <optional>
#include <string>

#include <sys/types.h>

namespace orbvane::daemon {

// The record of a running engine in the run folder: its pid, its start
// time and its executable. A daemon that ended without ending its engine
// (killed, crashed) leaves it behind; the next daemon ends that engine
// before it starts its own. Start time and executable together make sure
// that a pid the system has since given to another program is never
// signalled; the name of a program is never looked at.
class EnginePidFile {
public:
    // name: the record's file name in the folder runFd (kept open by the
    // caller).
    EnginePidFile(int runFd, std::string name);

    // Records the running child pid (the leader of its own process group).
    // An empty text, or why it could not be recorded.
    std::string record(pid_t pid) const;
    void remove() const;

    // When the record names a process that still runs, started when
    // recorded and runs the recorded executable, ends its process group:
    // SIGTERM, then SIGKILL when it still runs after grace (a timer of
    // scheduler). Returns once it has ended, with its pid; nothing when
    // there was nothing to end. The record is removed either way.
    std::optional<pid_t> endLeftover(Scheduler& scheduler, std::chrono::milliseconds grace) const;

private:
    const int _runFd;
    const std::string _name;
};

} // namespace orbvane::daemon
