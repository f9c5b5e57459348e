#pragma once

#include "daemon/boot_vpn.h"
#include "daemon/daemon_log.h"
#include "daemon/no_home_lan_routing.h"
#include "daemon/real_scheduler.h"
#include "daemon/tunnel.h"
#include "tests/daemon/support/daemon_test_support.h"
#include "tests/daemon/support/manual_scheduler.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orbvane::daemon::test {

// Timings short enough for tests on real time; the engine stop grace stays
// long enough for the stand-in to handle SIGTERM.
TunnelTimings fastTimings();

enum class TimeSource {
    // The timers wait for the test to move the clock.
    Manual,
    // The timers run by themselves, for races between them and requests.
    Real,
};

// A tunnel supervisor over a temporary support folder with the stand-in
// engine installed, recording fakes for the system and the status words it
// reports.
class TunnelHarness {
public:
    explicit TunnelHarness(TunnelTimings timings = fastTimings(), TimeSource time = TimeSource::Manual);
    ~TunnelHarness();

    Scheduler& scheduler();
    // Moves the manual clock on.
    void advance(std::chrono::milliseconds by);
    // Waits (on real time) until the engine that runs as pid has ended,
    // then moves the manual clock by one health tick, so the watch sees it.
    void tickAfterEngineEnd(pid_t pid);
    // Moves the manual clock past the connected delay to the health tick
    // that reports it.
    void passConnectedDelay();

    std::vector<std::string> statuses() const;
    void clearStatuses();
    bool waitForStatus(const std::string& status, std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));
    bool logHas(const std::string& line) const;
    // The pid the stand-in engine wrote, once it wrote it.
    pid_t enginePid() const;
    bool engineAlive(pid_t pid) const;
    // The pid in the supervisor's record run/<name>.pid, 0 when there is
    // none.
    pid_t recordedPid(const std::string& name) const;

    TunnelStart params(const std::string& config) const;

    const TunnelTimings timings;
    const TimeSource time;
    ManualScheduler clock;
    RealScheduler realTime;
    SupportDir dir;
    DaemonLog log;
    RecordingRunner runner;
    FakePathWatch pathWatch;
    FakeNetworkProbe probe;
    NoHomeLanRouting homeLan;
    std::unique_ptr<Tunnel> tunnel;

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _statuses;
};

} // namespace orbvane::daemon::test
