#pragma once

#include "daemon/delayed_task.h"
#include "daemon/engine_launch.h"
#include "daemon/engine_pid_file.h"
#include "daemon/engine_query.h"
#include "daemon/scheduler.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orbvane::daemon {

class ChildProcess;
class DaemonLog;
class SupportFolder;

struct OwnServerTimings {
    // A new engine that has not ended this long after its launch runs.
    std::chrono::milliseconds startCheck{500};
    // SIGTERM, then SIGKILL after this.
    std::chrono::milliseconds stopGrace{3000};
    // The supervision tick: first this long after a start, then repeated.
    std::chrono::milliseconds monitorInterval{5000};
    // A key command that has not answered by then is ended.
    std::chrono::milliseconds keyTimeout{5000};
};

enum class EngineStart { Running, LaunchFailed, DiedAtOnce };

// The engine process of one own server (Xray for the proxy server,
// sing-box for the WireGuard server): its launch and start check, the
// record of the running engine in the run folder (so the next daemon can
// end one that outlived this one, and only that one), the stop sequence and
// the repeating supervision tick. It has no lock: its owner calls it only
// under its own lock, the tick included.
class OwnServerEngine {
public:
    // pidRecord: the record's name in the run folder; onTick: called on
    // every supervision tick (on a timer thread).
    OwnServerEngine(const SupportFolder& folder, DaemonLog& log, Scheduler& scheduler, EngineLaunch launch,
                    std::string pidRecord, OwnServerTimings timings, std::function<void()> onTick);
    ~OwnServerEngine();
    OwnServerEngine(const OwnServerEngine&) = delete;
    OwnServerEngine& operator=(const OwnServerEngine&) = delete;

    // Launches the engine and waits the start check; on LaunchFailed error
    // holds the system's description. Only a running engine is kept.
    EngineStart start(std::string& error);
    bool running();
    // Ends a running engine (SIGTERM, SIGKILL after the grace) and forgets
    // it and its record.
    void stop();
    // Ends the engine an earlier daemon recorded, when it still runs as
    // recorded (same pid, start time and executable); true when it did.
    bool endLeftover();

    // The supervision tick: watch() starts it, nextTick() keeps it going
    // from a tick, unwatch() ends it; watching() tells whether it runs.
    void watch();
    void nextTick();
    void unwatch();
    bool watching() const { return _watching; }

    // Runs the engine with args to its end (see EngineQuery: the key
    // time-out, ended early when the client on watchedConnection leaves)
    // and gives its standard output, standard error discarded. Touches no
    // state, so it may run beside everything else.
    EngineQueryResult runQuery(const std::vector<std::string>& args, int watchedConnection) const;

private:
    const SupportFolder& _folder;
    DaemonLog& _log;
    Scheduler& _scheduler;
    const EngineLaunch _launch;
    const EnginePidFile _record;
    const OwnServerTimings _timings;
    const std::function<void()> _onTick;

    std::unique_ptr<ChildProcess> _process;
    bool _watching = false;
    // Last, so it is destroyed first: it waits for a running tick.
    DelayedTask _monitor;
};

} // namespace orbvane::daemon
