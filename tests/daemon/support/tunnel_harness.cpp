#include "tests/daemon/support/tunnel_harness.h"

#include <algorithm>
#include <filesystem>

#include <signal.h>
#include <sys/wait.h>

namespace orbvane::daemon::test {

TunnelTimings fastTimings()
{
    TunnelTimings t;
    t.healthTick = std::chrono::milliseconds(40);
    t.connectedAfter = std::chrono::milliseconds(70);
    t.stopGrace = std::chrono::milliseconds(1000);
    t.reconnectDelay = std::chrono::milliseconds(150);
    t.tunScanInterval = std::chrono::milliseconds(5);
    t.tunScans = 4;
    return t;
}

TunnelHarness::TunnelHarness(TunnelTimings timings, TimeSource time)
    : timings(timings), time(time), log(dir.folder().runFd(), dir.paths().dataDir())
{
    dir.installStandInEngine();
    // The body runs after all other members are built, so scheduler() can already read the chosen
    // time source.
    tunnel = std::make_unique<Tunnel>(
        dir.folder(), log, TunnelEnvironment{runner, SystemTools{}, pathWatch, probe, homeLan, scheduler()}, timings);
    tunnel->addStatusCallback(-100, [this](const std::string& status) {
        std::lock_guard guard(_mutex);
        _statuses.push_back(status);
    });
}

TunnelHarness::~TunnelHarness()
{
    // The tunnel goes first because its status callback uses _mutex and _statuses, which are
    // declared after it and would otherwise be destroyed before it.
    tunnel.reset();
}

Scheduler& TunnelHarness::scheduler()
{
    if (time == TimeSource::Real)
        return realTime;
    return clock;
}

void TunnelHarness::advance(std::chrono::milliseconds by)
{
    // This moves the manual clock even under TimeSource::Real, where the tunnel's timers run on
    // realTime and do not notice.
    clock.advance(by);
}

void TunnelHarness::tickAfterEngineEnd(pid_t pid)
{
    // Without this wait the tick could come while the process still runs, and the watch would find
    // nothing changed.
    eventually([&] { return !engineAlive(pid); });
    advance(timings.healthTick);
}

void TunnelHarness::passConnectedDelay()
{
    // One extra tick covers a delay that ends between ticks: with fastTimings(), 70 + 40 = 110 ms,
    // which takes in the tick at 80 ms, the first after the 70 ms delay.
    advance(timings.connectedAfter + timings.healthTick);
}

std::vector<std::string> TunnelHarness::statuses() const
{
    std::lock_guard guard(_mutex);
    return _statuses;
}

void TunnelHarness::clearStatuses()
{
    std::lock_guard guard(_mutex);
    _statuses.clear();
}

bool TunnelHarness::waitForStatus(const std::string& status, std::chrono::milliseconds timeout)
{
    // This looks at the current status only; a status that came and went is found in statuses().
    return eventually([&] { return tunnel->currentStatus() == status; }, timeout);
}

bool TunnelHarness::logHas(const std::string& line) const
{
    const auto lines = log.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

pid_t TunnelHarness::enginePid() const
{
    const std::string path = dir.paths().dataDir() + "/standin-engine.pid";
    pid_t pid = 0;
    eventually([&] {
        const std::string text = readFile(path);
        pid = text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
        return pid > 0;
    });
    // Removing the file makes the next call wait for the pid of a later engine.
    std::filesystem::remove(path);
    return pid;
}

bool TunnelHarness::engineAlive(pid_t pid) const
{
    // A zombie is not alive: the supervisor reaps its children.
    return processAlive(pid);
}

pid_t TunnelHarness::recordedPid(const std::string& name) const
{
    const std::string text = readFile(dir.paths().dataDir() + "/" + name + ".pid");
    return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
}

TunnelStart TunnelHarness::params(const std::string& config) const
{
    TunnelStart p;
    p.xrayConfig = config;
    p.engine = "singbox";
    return p;
}

} // namespace orbvane::daemon::test
