#pragma once

#include "daemon/boot_vpn.h"
#include "daemon/daemon_log.h"
#include "daemon/no_home_lan_routing.h"
#include "daemon/tunnel.h"
#include "tests/daemon/support/daemon_test_support.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orbvane::daemon::test {

// Timings short enough for tests; the engine stop grace stays long enough
// for the stand-in to handle SIGTERM.
TunnelTimings fastTimings();

// A tunnel supervisor over a temporary support folder with the stand-in
// engine installed, recording fakes for the system and the status words it
// reports.
class TunnelHarness {
public:
    explicit TunnelHarness(TunnelTimings timings = fastTimings());
    ~TunnelHarness();

    std::vector<std::string> statuses() const;
    void clearStatuses();
    bool waitForStatus(const std::string& status, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    bool logHas(const std::string& line) const;
    // The pid the stand-in engine wrote, once it wrote it.
    pid_t enginePid() const;
    bool engineAlive(pid_t pid) const;

    TunnelStart params(const std::string& config) const;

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
