#include "daemon/tunnel.h"

#include "daemon/atomic_write.h"
#include "daemon/child_process.h"
#include "daemon/daemon_log.h"
#include "daemon/framing.h"
#include "daemon/home_lan_routing.h"
#include "daemon/network_path_watch.h"
#include "daemon/physical_network_probe.h"
#include "daemon/system/command_runner.h"

#include <condition_variable>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>

namespace orbvane::daemon {

namespace {

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string joined(const std::vector<std::string>& items, const std::string& separator)
{
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : separator) + item;
    return out;
}

} // namespace

// The health watch of one start: a tick every healthTick until it is
// cancelled or has handled an engine death.
struct Tunnel::Monitor {
    explicit Monitor(Scheduler& scheduler) : startedAt(scheduler.now()), ticks(scheduler) {}

    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;
    const Scheduler::Clock::time_point startedAt;
    // Only ticks touch it, and they run one after another.
    bool reported = false;
    // Last, so it is destroyed first: it waits for a running tick.
    DelayedTask ticks;
};

Tunnel::Tunnel(DaemonPaths paths, DaemonLog& log, TunnelEnvironment environment, TunnelTimings timings)
    : _paths(std::move(paths)), _log(log), _env(environment), _timings(timings), _netDebounce(environment.scheduler)
{
}

Tunnel::~Tunnel()
{
    std::lock_guard op(_opLock);
    _stopRequested = true;
    _netDebounce.cancel();
    stopMonitor();
    stopPathMonitor();
    killProcesses();
}

std::string Tunnel::singboxConfigPath() const
{
    return _paths.dataDir() + "/singbox-config.json";
}

std::string Tunnel::xrayVersion() const
{
    std::string output;
    ChildProcess::Options options;
    options.path = _paths.binDir() + "/xray";
    options.args = {"version"};
    options.onOutput = [&output](std::string_view chunk) { output.append(chunk); };
    std::string error;
    const auto engine = ChildProcess::launch(options, error);
    if (!engine)
        return {};
    engine->drainOutput();
    engine->waitExit();
    if (!isValidUtf8(output))
        return {};
    std::size_t from = 0;
    while (from < output.size()) {
        std::size_t feed = output.find('\n', from);
        if (feed == std::string::npos)
            feed = output.size();
        if (feed > from)
            return output.substr(from, feed - from);
        from = feed + 1;
    }
    return {};
}

std::string Tunnel::start(const TunnelStart& params)
{
    std::lock_guard op(_opLock);
    if (_singbox)
        stop("рестарт (новый START)");
    _stopRequested = false;
    // Only the sing-box engine runs here: every engine name takes the
    // sing-box path (and the health watch looks at sing-box alone) until the
    // Xray front end exists.
    setStatus("connecting");
    appendLog("helper",
              "Start: begin, engine=" + params.engine + ", config=" + std::to_string(params.xrayConfig.size()) + "b");
    _paths.ensureDirs();
    widenEphemeralPorts();

    std::string probe = params.homeLanProbe;
    if (probe.empty())
        probe = _env.homeLan.probeFromPreferences(params.xrayConfig).value_or("");
    const HomeLanDecision decision = _env.homeLan.configForDetectedLocalHomeLan(params.xrayConfig, probe);
    appendLog("route", "home LAN probe " + (probe.empty() ? std::string("<empty>") : probe) + ": " + decision.reason);
    if (decision.isLocal)
        appendLog("route",
                  "домашний сервер " + probe + " отвечает локально; правило домашней подсети переключено на direct");

    std::string config = replaceAll(decision.config, "__GEOIP_RU_SRS__", _paths.binDir() + "/geoip-ru.srs");
    config = replaceAll(std::move(config), "__GEOSITE_ADS_SRS__", _paths.binDir() + "/geosite-ads.srs");
    // The configuration carries the server's keys and passwords: owner-only.
    if (const std::string error = writeFileAtomically(singboxConfigPath(), config, 0600); !error.empty()) {
        setStatus("error");
        return "write singbox-config failed: " + error;
    }
    appendLog("helper", "Start: sing-box-native config written");

    std::string error;
    auto engine = launchChild(_paths.binDir() + "/sing-box", {"run", "-c", singboxConfigPath()}, "singbox", error);
    if (!engine) {
        killProcesses();
        setStatus("error");
        return "launch failed: " + error;
    }
    _singbox = std::move(engine);
    appendLog("helper", "Start: sing-box (native) launched, monitor starting");

    if (!decision.isLocal)
        routeOverlappingHomeLan(_env.homeLan.overlappingRoutes(params.xrayConfig));

    TunnelStart remembered = params;
    remembered.homeLanProbe = probe;
    _lastStart = std::move(remembered);
    startMonitor();
    startPathMonitor();
    return {};
}

void Tunnel::stop(const std::string& reason)
{
    std::lock_guard op(_opLock);
    _stopRequested = true;
    stopMonitor();
    stopPathMonitor();
    _lastStart.reset();
    if (_singbox) {
        appendLog("helper", "Stop: причина=" + reason);
        killProcesses();
        setStatus("disconnected");
    } else {
        killProcesses();
    }
}

std::string Tunnel::currentStatus() const
{
    std::lock_guard guard(_lock);
    return _status;
}

void Tunnel::addStatusCallback(int fd, StatusCallback callback)
{
    std::lock_guard guard(_lock);
    _statusCallbacks[fd] = std::move(callback);
}

void Tunnel::removeStatusCallback(int fd)
{
    std::lock_guard guard(_lock);
    _statusCallbacks.erase(fd);
}

void Tunnel::appendLog(const std::string& tag, const std::string& message)
{
    _log.append(tag, message);
}

std::vector<std::string> Tunnel::allLogs() const
{
    return _log.lines();
}

void Tunnel::clearLogs()
{
    _log.clear();
}

void Tunnel::setStatus(const std::string& status)
{
    std::vector<StatusCallback> callbacks;
    {
        std::lock_guard guard(_lock);
        if (status == _status)
            return;
        _status = status;
        for (const auto& [fd, callback] : _statusCallbacks)
            callbacks.push_back(callback);
    }
    for (const auto& callback : callbacks)
        callback(status);
}

void Tunnel::killProcesses()
{
    for (const auto& cidr : _overlapHomeLanRoutes) {
        if (!routeCommand({"-n", "delete", "-net", cidr}))
            appendLog("route", "could not remove temporary overlap route " + cidr);
    }
    _overlapHomeLanRoutes.clear();
    endEngine(_singbox);
}

void Tunnel::endEngine(std::unique_ptr<ChildProcess>& engine)
{
    if (!engine)
        return;
    if (engine->running()) {
        engine->sendSignal(SIGTERM);
        DelayedTask kill(_env.scheduler);
        ChildProcess& child = *engine;
        kill.schedule(_timings.stopGrace, [&child] { child.sendSignal(SIGKILL); });
        child.waitExit();
    }
    engine->detachOutput();
    // Reaps the child, so no engine outlives the stop as a zombie.
    engine.reset();
}

std::unique_ptr<ChildProcess> Tunnel::launchChild(const std::string& path, const std::vector<std::string>& args,
                                                  const std::string& tag, std::string& error)
{
    ChildProcess::Options options;
    options.path = path;
    options.args = args;
    options.workDir = _paths.dataDir();
    options.extraEnv = {"xray.location.asset=" + _paths.binDir(), "XRAY_LOCATION_ASSET=" + _paths.binDir()};
    options.onOutput = [this, tag](std::string_view chunk) { logEngineOutput(tag, chunk); };
    return ChildProcess::launch(options, error);
}

void Tunnel::logEngineOutput(const std::string& tag, std::string_view chunk)
{
    if (!isValidUtf8(chunk))
        return;
    std::size_t from = 0;
    while (from < chunk.size()) {
        std::size_t feed = chunk.find('\n', from);
        if (feed == std::string_view::npos)
            feed = chunk.size();
        if (feed > from)
            appendLog(tag, std::string(chunk.substr(from, feed - from)));
        from = feed + 1;
    }
}

void Tunnel::routeOverlappingHomeLan(const std::vector<std::string>& routes)
{
    if (routes.empty())
        return;
    const auto tun = waitForTunInterface();
    if (!tun) {
        appendLog("route", "overlapping home LAN detected, but utun interface was not found");
        return;
    }
    for (const auto& cidr : routes) {
        if (routeCommand({"-n", "add", "-net", cidr, "-interface", *tun}))
            _overlapHomeLanRoutes.push_back(cidr);
        else
            appendLog("route", "could not add overlapping home LAN route " + cidr + " via " + *tun);
    }
    if (!_overlapHomeLanRoutes.empty())
        appendLog("route", "overlapping home LAN routed through " + *tun + ": " + joined(_overlapHomeLanRoutes, ", ") +
                               "; matching local addresses prefer the remote home server");
}

std::optional<std::string> Tunnel::waitForTunInterface()
{
    // The client configuration gives the TUN interface this address.
    in_addr tunAddress{};
    ::inet_pton(AF_INET, "172.19.0.1", &tunAddress);
    for (int scan = 0; scan < _timings.tunScans; ++scan) {
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) == 0) {
            std::optional<std::string> found;
            for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
                if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || std::string_view(i->ifa_name).rfind("utun", 0))
                    continue;
                if (reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr == tunAddress.s_addr)
                    found = i->ifa_name;
            }
            ::freeifaddrs(list);
            if (found)
                return found;
        }
        std::this_thread::sleep_for(_timings.tunScanInterval);
    }
    return std::nullopt;
}

void Tunnel::startMonitor()
{
    stopMonitor();
    _monitor = std::make_unique<Monitor>(_env.scheduler);
    Monitor& monitor = *_monitor;
    monitor.ticks.schedule(_timings.healthTick, [this, &monitor] { healthTick(monitor); });
}

void Tunnel::stopMonitor()
{
    if (!_monitor)
        return;
    {
        std::lock_guard guard(_monitor->mutex);
        _monitor->cancelled = true;
    }
    _monitor->wake.notify_all();
    _monitor.reset();
}

// Takes _opLock for one tick without ever blocking a start or stop that
// holds it and is waiting for this watch to end. False when the watch was
// cancelled meanwhile (the engines it watched are no longer current).
bool Tunnel::lockForMonitor(Monitor& monitor)
{
    for (;;) {
        if (_opLock.try_lock()) {
            std::lock_guard guard(monitor.mutex);
            if (!monitor.cancelled)
                return true;
            _opLock.unlock();
            return false;
        }
        std::unique_lock guard(monitor.mutex);
        if (monitor.wake.wait_for(guard, std::chrono::milliseconds(10), [&] { return monitor.cancelled; }))
            return false;
    }
}

void Tunnel::healthTick(Monitor& monitor)
{
    if (!lockForMonitor(monitor))
        return;
    std::lock_guard op(_opLock, std::adopt_lock);
    const bool dead = !_singbox || !_singbox->running();
    if (dead) {
        if (!_stopRequested)
            appendLog("helper", "sing-box exited unexpectedly");
        setStatus("error");
        killProcesses();
        setStatus("disconnected");
        std::lock_guard guard(monitor.mutex);
        monitor.cancelled = true;
        return;
    }
    if (!monitor.reported && _env.scheduler.now() - monitor.startedAt > _timings.connectedAfter) {
        monitor.reported = true;
        setStatus("connected");
    }
    monitor.ticks.schedule(_timings.healthTick, [this, &monitor] { healthTick(monitor); });
}

void Tunnel::startPathMonitor()
{
    stopPathMonitor();
    {
        std::lock_guard guard(_lock);
        _lastPrimaryIf.reset();
        _lastPhysicalNetworkKey.reset();
    }
    _env.pathWatch.start([this] { onPathUpdate(); });
    _pathWatching = true;
}

void Tunnel::stopPathMonitor()
{
    _netDebounce.cancel();
    if (_pathWatching) {
        _env.pathWatch.stop();
        _pathWatching = false;
    }
}

void Tunnel::onPathUpdate()
{
    {
        std::lock_guard guard(_lock);
        if (_stopRequested || _status == "disconnected")
            return;
    }
    const auto network = _env.networkProbe.current();
    if (!network)
        return;
    std::optional<std::string> previousIf;
    std::optional<std::string> previousKey;
    {
        std::lock_guard guard(_lock);
        previousIf = std::exchange(_lastPrimaryIf, network->interfaceName);
        previousKey = std::exchange(_lastPhysicalNetworkKey, network->key);
    }
    if (!previousIf || !previousKey)
        return;
    if (*previousIf != network->interfaceName || *previousKey != network->key) {
        appendLog("helper",
                  "нижняя сеть сменилась (" + *previousIf + "→" + network->interfaceName + ") → реконнект туннеля");
        scheduleNetReconnect();
    }
}

void Tunnel::scheduleNetReconnect()
{
    _netDebounce.schedule(_timings.reconnectDelay, [this] { runNetReconnect(); });
}

void Tunnel::runNetReconnect()
{
    // Under the operation lock, so a STOP that lands while this waits is
    // seen here and the tunnel is not brought back up behind it.
    std::lock_guard op(_opLock);
    if (_stopRequested || !_lastStart)
        return;
    appendLog("helper", "реконнект после смены сети — перезапуск движков");
    const TunnelStart again = *_lastStart;
    start(again);
}

bool Tunnel::routeCommand(const std::vector<std::string>& args)
{
    const CommandResult result = _env.runner.run(_env.tools.route, args);
    if (!result.started) {
        appendLog("route", "route command failed: " + result.error);
        return false;
    }
    return result.exitStatus == 0;
}

void Tunnel::widenEphemeralPorts()
{
    const CommandResult result = _env.runner.run(_env.tools.sysctl, {"-w", "net.inet.ip.portrange.first=32768"});
    if (!result.started)
        return;
    appendLog("helper", "Start: ephemeral portrange.first=32768 (rc=" + std::to_string(result.exitStatus) + ")");
}

} // namespace orbvane::daemon
