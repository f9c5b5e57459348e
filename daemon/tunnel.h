#pragma once

#include "daemon/delayed_task.h"
#include "daemon/engine_pid_file.h"
#include "daemon/physical_network_probe.h"
#include "daemon/scheduler.h"
#include "daemon/system/system_tools.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orbvane::daemon {

class ChildProcess;
class CommandRunner;
class DaemonLog;
class HomeLanRouting;
class NetworkPathWatch;
class SupportFolder;

// The parameters of a tunnel start; the last start that brought the engines
// up is kept to repeat it after a network change.
struct TunnelStart {
    std::string xrayConfig;
    std::int64_t socksPort = 10808;
    std::vector<std::string> dnsServers;
    std::string splitMode = "none";
    std::vector<std::string> splitProcs;
    std::string engine = "xray";
    std::string homeLanProbe;

    friend bool operator==(const TunnelStart&, const TunnelStart&) = default;
};

struct TunnelTimings {
    std::chrono::milliseconds healthTick{400};
    std::chrono::milliseconds connectedAfter{700};
    std::chrono::milliseconds stopGrace{3000};
    std::chrono::milliseconds reconnectDelay{1200};
    std::chrono::milliseconds tunScanInterval{100};
    int tunScans = 40;
    // An Xray version query that has not answered by then is ended.
    std::chrono::milliseconds versionTimeout{5000};
};

// What the supervisor reaches outside itself: system tools, the network
// path, the home-LAN steps and the clock its timers run on.
struct TunnelEnvironment {
    CommandRunner& runner;
    SystemTools tools;
    NetworkPathWatch& pathWatch;
    PhysicalNetworkProbe& networkProbe;
    HomeLanRouting& homeLan;
    Scheduler& scheduler;
};

// The tunnel supervisor: runs the engines as child processes (sing-box
// alone with the configuration it is given when the engine is "singbox";
// otherwise Xray with it and sing-box in front as the TUN front end), keeps the status word ("disconnected",
// "connecting", "connected", "error") and tells every listener of each
// change, watches the engine's health and the physical network, and holds
// the daemon log. Engines run only from the trusted bin/ folder, and each
// running engine is recorded in run/ so that a later daemon can end one
// this daemon could not.
//
// Locks, outermost first: _opLock (recursive; held for the whole of every
// start, stop and engine-death handling), then _lock (status, listeners,
// network key). Listeners are called after _lock is released but often with
// _opLock held, so they must hand the word on without blocking (no socket
// writes).
class Tunnel {
public:
    using StatusCallback = std::function<void(const std::string& status)>;

    // folder outlives the supervisor.
    Tunnel(const SupportFolder& folder, DaemonLog& log, TunnelEnvironment environment, TunnelTimings timings = {});
    ~Tunnel();
    Tunnel(const Tunnel&) = delete;
    Tunnel& operator=(const Tunnel&) = delete;

    // Starts (or restarts) the engine; an empty text on success, else why
    // it failed ("config_refused", logged with the reason, when the
    // configuration names files the engine may not touch: see
    // EngineConfigConfinement).
    std::string start(const TunnelStart& request);
    // Ends the engine; returns when it is gone.
    void stop(const std::string& reason = "?");
    std::string currentStatus() const;

    void addStatusCallback(int fd, StatusCallback callback);
    void removeStatusCallback(int fd);

    void appendLog(const std::string& tag, const std::string& message);
    std::vector<std::string> allLogs() const;
    void clearLogs();

    // The first non-empty line of what "xray version" prints; empty when the
    // engine cannot be run, prints nothing readable or does not answer
    // within the version time-out. When the connection watchedConnection
    // asked and its client leaves meanwhile, the query is ended at once.
    std::string xrayVersion(int watchedConnection = -1);

    // Ends an engine that an earlier daemon on this folder left running
    // (it was killed or crashed); called once at start, before any start.
    void endLeftoverEngines();

    std::string singboxConfigPath() const;
    std::string xrayConfigPath() const;

private:
    struct Monitor;

    void setStatus(const std::string& status);
    void killProcesses();
    void endEngine(std::unique_ptr<ChildProcess>& engine, const EnginePidFile& record);
    // name: the executable in bin/; error: why it cannot be started.
    std::unique_ptr<ChildProcess> launchChild(const std::string& name, const std::vector<std::string>& args,
                                              const std::string& tag, std::string& error);
    void routeOverlappingHomeLan(const std::vector<std::string>& routes);
    std::optional<std::string> waitForTunInterface();

    // The request with the daemon's rule-set names filled in and the
    // configuration confined; nothing (logged) when it is refused.
    std::optional<TunnelStart> confined(const TunnelStart& request);
    std::string startSingbox(const TunnelStart& params);
    std::string startXray(const TunnelStart& params);
    void startMonitor(std::int64_t socksPort);
    void stopMonitor();
    void healthTick(Monitor& monitor);
    bool lockForMonitor(Monitor& monitor);

    void startPathMonitor();
    void stopPathMonitor();
    void onPathUpdate();
    void scheduleNetReconnect();
    void runNetReconnect();

    bool routeCommand(const ToolCall& call);
    void widenEphemeralPorts();

    const SupportFolder& _folder;
    DaemonLog& _log;
    TunnelEnvironment _env;
    const TunnelTimings _timings;

    std::recursive_mutex _opLock;
    mutable std::mutex _lock;

    // Guarded by _lock.
    std::string _status = "disconnected";
    std::map<int, StatusCallback> _statusCallbacks;
    std::optional<PhysicalNetwork> _lastNetwork;

    // Guarded by _opLock.
    std::unique_ptr<ChildProcess> _singbox;
    std::unique_ptr<ChildProcess> _xray;
    bool _singboxOnly = false;
    const EnginePidFile _singboxRecord;
    const EnginePidFile _xrayRecord;
    std::vector<std::string> _overlapHomeLanRoutes;
    std::string _overlapTun;
    std::optional<TunnelStart> _lastStart;
    std::unique_ptr<Monitor> _monitor;
    bool _pathWatching = false;

    std::atomic<bool> _stopRequested = false;

    // Last, so it is destroyed first: its work may still call into the
    // members above.
    DelayedTask _netDebounce;
};

} // namespace orbvane::daemon
