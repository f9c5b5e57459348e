/*
 * Runs the VPN engines as child processes: sing-box alone, or Xray with sing-box as its front end.
 * A start confines the configuration, writes it, launches and records the engines, then sets up a
 * health watch and a network path watch; a changed network leads to a delayed restart from the
 * remembered request. _opLock serialises starts, stops, health ticks and reconnects, and is taken
 * again by nested calls, so it must be recursive. _lock covers the status, its callbacks and the
 * last network, and is held only briefly. Both watches have to end before the engines are stopped
 * on purpose.
 */
#include "daemon/tunnel.h"

#include "daemon/can_connect.h"
#include "daemon/child_process.h"
#include "daemon/daemon_log.h"
#include "daemon/engine_config_confinement.h"
#include "daemon/engine_launch.h"
#include "daemon/engine_query.h"
#include "daemon/folder_files.h"
#include "daemon/framing.h"
#include "daemon/home_lan_routing.h"
#include "daemon/network_path_watch.h"
#include "daemon/probe_endpoint.h"
#include "daemon/singbox_front_end.h"
#include "daemon/support_folder.h"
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

// The search resumes after the inserted text, so a replacement that contains the marker is not
// expanded again. from must not be empty: it would match at every position and the loop would not
// end.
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
    Monitor(Scheduler& scheduler, std::int64_t socksPort)
        : startedAt(scheduler.now()), socksPort(socksPort), ticks(scheduler)
    {
    }

    // Guards cancelled. wake is signalled when stopMonitor sets it, so a tick that waits for
    // _opLock gives up at once.
    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;
    // Taken from the scheduler's clock, because healthTick compares it with that clock.
    const Scheduler::Clock::time_point startedAt;
    const std::int64_t socksPort;
    // Only ticks touch it, and they run one after another.
    bool reported = false;
    // Last, so it is destroyed first: it waits for a running tick.
    DelayedTask ticks;
};

Tunnel::Tunnel(const SupportFolder& folder, DaemonLog& log, TunnelEnvironment environment, TunnelTimings timings)
    : _folder(folder), _log(log), _env(environment), _timings(timings), _singboxRecord(folder.runFd(), "singbox.pid"),
      _xrayRecord(folder.runFd(), "xray.pid"), _netDebounce(environment.scheduler)
{
}

// Follows the order of stop but announces no status, so no callback runs because of the
// destruction. With _opLock held, a late tick cannot get in and act on the engines.
Tunnel::~Tunnel()
{
    std::lock_guard op(_opLock);
    _stopRequested = true;
    _netDebounce.cancel();
    stopMonitor();
    stopPathMonitor();
    killProcesses();
}

// The engine opens the configuration by this path, while the start methods write it through the
// run folder's descriptor; both have to lead to the same file.
std::string Tunnel::singboxConfigPath() const
{
    return _folder.paths().dataDir() + "/singbox-config.json";
}

std::string Tunnel::xrayConfigPath() const
{
    return _folder.paths().dataDir() + "/xray-config.json";
}

// Returns the first non-empty line the engine prints: "\n\nabc\n" gives "abc". Every failure gives
// empty text, and an untrusted engine or a timeout is logged as well.
std::string Tunnel::xrayVersion(int watchedConnection)
{
    const EngineQueryResult query = runEngineQuery(_folder, _env.scheduler,
                                                   {.name = "xray",
                                                    .args = {"version"},
                                                    .timeout = _timings.versionTimeout,
                                                    .watchedConnection = watchedConnection});
    if (query.untrusted)
        appendLog("helper", "engine " + _folder.paths().binDir() + "/xray " + query.error);
    if (query.timedOut)
        appendLog("helper", "xray version: " + query.error);
    if (!query.output)
        return {};
    const std::string& output = *query.output;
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

// Returns empty text on success, otherwise the error for the caller. A write or launch failure
// also leaves the status at "error", while a refused configuration leaves the status alone.
std::string Tunnel::start(const TunnelStart& request)
{
    std::lock_guard op(_opLock);
    // A configuration the engine may not get changes nothing: the running
    // tunnel is left as it is.
    const std::optional<TunnelStart> params = confined(request);
    if (!params)
        return "config_refused";
    // stop sets _stopRequested and forgets _lastStart, so the flag is cleared only after it, and
    // the new request is remembered only once its engines run.
    if (_singbox || _xray)
        stop("рестарт (новый START)");
    _stopRequested = false;
    _singboxOnly = params->engine == "singbox";
    setStatus("connecting");
    appendLog("helper",
              "Start: begin, engine=" + params->engine + ", config=" + std::to_string(request.xrayConfig.size()) + "b");
    widenEphemeralPorts();
    if (std::string error = _singboxOnly ? startSingbox(*params) : startXray(*params); !error.empty())
        return error;
    // Only after the engines are launched: a tick that finds an engine missing treats it as dead.
    startMonitor(params->socksPort);
    startPathMonitor();
    return {};
}

// Gives back a copy of the request with the configuration the engine may have, or nothing when it
// is refused. An engine name other than "singbox" is handled as Xray.
std::optional<TunnelStart> Tunnel::confined(const TunnelStart& request)
{
    TunnelStart params = request;
    const bool singbox = request.engine == "singbox";
    if (singbox) {
        // The rule sets the app asks for by name are the daemon's own.
        const std::string bin = _folder.paths().binDir();
        params.xrayConfig = replaceAll(params.xrayConfig, "__GEOIP_RU_SRS__", bin + "/geoip-ru.srs");
        params.xrayConfig = replaceAll(std::move(params.xrayConfig), "__GEOSITE_ADS_SRS__", bin + "/geosite-ads.srs");
    }
    const EngineConfigConfinement confinement(_folder.paths(), singbox ? EngineFamily::SingBox : EngineFamily::Xray,
                                              singbox ? "singbox" : "xray");
    // Confinement comes after the markers are replaced, so it judges the real paths and not the
    // placeholders.
    ConfinedConfig result = confinement.confine(params.xrayConfig);
    if (!result.refusal.empty()) {
        appendLog("helper", "Start: configuration refused: " + result.refusal);
        return std::nullopt;
    }
    params.xrayConfig = std::move(result.config);
    return params;
}

std::string Tunnel::startSingbox(const TunnelStart& params)
{
    // A probe in the request wins; the preferences are asked only when it is empty.
    std::string probe = params.homeLanProbe;
    if (probe.empty())
        probe = _env.homeLan.probeFromPreferences(params.xrayConfig).value_or("");
    const HomeLanDecision decision = _env.homeLan.configForDetectedLocalHomeLan(params.xrayConfig, probe);
    // The probe comes from the request or the user's preferences: only its
    // parsed form reaches the log.
    const std::string loggedProbe = probeLogText(probe);
    appendLog("route", "home LAN probe " + loggedProbe + ": " + decision.reason);
    if (decision.isLocal)
        appendLog("route", "домашний сервер " + loggedProbe +
                               " отвечает локально; правило домашней подсети переключено на direct");

    // The configuration carries the server's keys and passwords: owner-only.
    if (const std::string error = writeFileAtomically(_folder.runFd(), "singbox-config.json", decision.config, 0600);
        !error.empty()) {
        setStatus("error");
        return "write singbox-config failed: " + error;
    }
    appendLog("helper", "Start: sing-box-native config written");

    std::string error;
    auto engine = launchChild("sing-box", {"run", "-c", singboxConfigPath()}, "singbox", error);
    if (!engine) {
        // No engine was launched here, but this also removes routes and ends engines that are
        // still held.
        killProcesses();
        setStatus("error");
        return "launch failed: " + error;
    }
    _singbox = std::move(engine);
    // A failed record does not stop the tunnel. It only means that a later daemon has no pid by
    // which to find this engine.
    if (const std::string recordError = _singboxRecord.record(_singbox->pid()); !recordError.empty())
        appendLog("helper", "Start: the engine could not be recorded: " + recordError);
    appendLog("helper", "Start: sing-box (native) launched, monitor starting");

    // When the server is local its rule already goes direct, so routes into the tunnel would work
    // against it. Otherwise they can be added only after the launch, because sing-box creates the
    // TUN interface.
    if (!decision.isLocal)
        routeOverlappingHomeLan(_env.homeLan.overlappingRoutes(params.xrayConfig));

    // The configuration is remembered as it was before the home LAN decision, so a reconnect
    // decides again on the new network. A probe that was found is kept, and the preferences are
    // not asked for it again.
    TunnelStart remembered = params;
    remembered.homeLanProbe = probe;
    _lastStart = std::move(remembered);
    return {};
}

std::string Tunnel::startXray(const TunnelStart& params)
{
    // The Xray configuration carries the server's credentials: owner-only.
    if (const std::string error = writeFileAtomically(_folder.runFd(), "xray-config.json", params.xrayConfig, 0600);
        !error.empty()) {
        setStatus("error");
        return "write xray-config failed: " + error;
    }
    // Xray's own connections to these addresses must stay out of the TUN interface, or they would
    // be led back into Xray.
    const std::vector<std::string> bypass = extractServerIps(params.xrayConfig);
    appendLog("helper", "Start: bypass server IPs (route_exclude): " + joined(bypass, " "));
    // An unknown protocol becomes empty text: it is logged as "?" and leaves QUIC unblocked.
    const std::string protocol = extractDefaultProtocol(params.xrayConfig).value_or("");
    // These protocols run over TCP; QUIC would leave the tunnel as plain UDP.
    const bool blockQuic = protocol == "vless" || protocol == "trojan" || protocol == "vmess";
    appendLog("helper", "Start: default protocol=" + (protocol.empty() ? std::string("?") : protocol) +
                            ", blockQuic=" + (blockQuic ? "true" : "false"));
    const std::string frontEnd =
        buildSingBoxConfig(params.socksPort, params.dnsServers, params.splitMode, params.splitProcs, bypass, blockQuic);
    if (const std::string error = writeFileAtomically(_folder.runFd(), "singbox-config.json", frontEnd, 0600);
        !error.empty()) {
        setStatus("error");
        return "write singbox-config failed: " + error;
    }
    appendLog("helper", "Start: configs written");

    // Both configurations are on disk before either engine starts. sing-box is launched only if
    // Xray was, so error holds the message of the launch that failed.
    std::string error;
    _xray = launchChild("xray", {"-c", xrayConfigPath()}, "xray", error);
    if (_xray) {
        if (const std::string recordError = _xrayRecord.record(_xray->pid()); !recordError.empty())
            appendLog("helper", "Start: xray could not be recorded: " + recordError);
        appendLog("helper", "Start: xray launched");
        _singbox = launchChild("sing-box", {"run", "-c", singboxConfigPath()}, "singbox", error);
    }
    // If only Xray came up, it is ended here, so a failed start leaves no half of the pair
    // running.
    if (!_xray || !_singbox) {
        killProcesses();
        setStatus("error");
        return "launch failed: " + error;
    }
    if (const std::string recordError = _singboxRecord.record(_singbox->pid()); !recordError.empty())
        appendLog("helper", "Start: the engine could not be recorded: " + recordError);
    appendLog("helper", "Start: sing-box launched, monitor starting");
    _lastStart = params;
    return {};
}

// Ends the watches first, so that the engines' exit is not taken for a crash and no path update
// follows. Forgetting _lastStart keeps a reconnect already waiting for _opLock from bringing the
// tunnel back.
void Tunnel::stop(const std::string& reason)
{
    std::lock_guard op(_opLock);
    _stopRequested = true;
    stopMonitor();
    stopPathMonitor();
    _lastStart.reset();
    if (_singbox || _xray) {
        appendLog("helper", "Stop: причина=" + reason);
        killProcesses();
        setStatus("disconnected");
    } else {
        // Without engines the status is left alone, so an "error" from a failed start stays
        // visible.
        killProcesses();
    }
}

std::string Tunnel::currentStatus() const
{
    std::lock_guard guard(_lock);
    return _status;
}

// One callback for each descriptor: a second one for the same fd replaces the first. The current
// status is not sent on registration.
void Tunnel::addStatusCallback(int fd, StatusCallback callback)
{
    std::lock_guard guard(_lock);
    _statusCallbacks[fd] = std::move(callback);
}

// A setStatus that has already copied the callbacks may still call this one afterwards, so a
// callback has to bear one late call.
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

// Repeating the current status calls nobody. The callbacks are copied under _lock and called
// without it, so one may read the status or unregister itself. start, stop and healthTick come
// here with _opLock held, so a slow callback holds them up.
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

// Routes go first, while the TUN interface that the Linux command names still exists; the engines
// follow. A route that cannot be removed is logged and forgotten. Calling this with nothing
// running is harmless, since endEngine returns on a null engine.
void Tunnel::killProcesses()
{
    for (const auto& cidr : _overlapHomeLanRoutes) {
        if (!routeCommand(_env.tools.deleteTunRoute(cidr, _overlapTun)))
            appendLog("route", "could not remove temporary overlap route " + cidr);
    }
    _overlapHomeLanRoutes.clear();
    endEngine(_singbox, _singboxRecord);
    endEngine(_xray, _xrayRecord);
}

// Belongs before the first start: from then on the records name this daemon's own engines.
void Tunnel::endLeftoverEngines()
{
    std::lock_guard op(_opLock);
    if (const auto pid = _singboxRecord.endLeftover(_env.scheduler, _timings.stopGrace))
        appendLog("helper", "ended the engine an earlier run left (pid " + std::to_string(*pid) + ")");
    if (const auto pid = _xrayRecord.endLeftover(_env.scheduler, _timings.stopGrace))
        appendLog("helper", "ended the xray engine an earlier run left (pid " + std::to_string(*pid) + ")");
}

void Tunnel::endEngine(std::unique_ptr<ChildProcess>& engine, const EnginePidFile& record)
{
    if (!engine)
        return;
    endChild(*engine, _env.scheduler, _timings.stopGrace);
    // Reaps the child, so no engine outlives the stop as a zombie.
    engine.reset();
    // Removed only after the child has ended, so a daemon that dies during the grace period still
    // leaves its successor a record.
    record.remove();
}

std::unique_ptr<ChildProcess> Tunnel::launchChild(const std::string& name, const std::vector<std::string>& args,
                                                  const std::string& tag, std::string& error)
{
    const std::string bin = _folder.paths().binDir();
    // Xray looks for its data files in the folder given by either spelling of this variable;
    // sing-box gets the same environment.
    return launchEngine(_folder, _log, {name, args, tag, {"xray.location.asset=" + bin, "XRAY_LOCATION_ASSET=" + bin}},
                        error);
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
    // Kept for killProcesses, which needs the same interface name to remove the routes.
    _overlapTun = *tun;
    for (const auto& cidr : routes) {
        // Only routes that were really added are listed, so killProcesses does not try to remove
        // others.
        if (routeCommand(_env.tools.addTunRoute(cidr, *tun)))
            _overlapHomeLanRoutes.push_back(cidr);
        else
            appendLog("route", "could not add overlapping home LAN route " + cidr + " via " + *tun);
    }
    if (!_overlapHomeLanRoutes.empty())
        appendLog("route", "overlapping home LAN routed through " + *tun + ": " + joined(_overlapHomeLanRoutes, ", ") +
                               "; matching local addresses prefer the remote home server");
}

// Looks for the interface up to tunScans times and sleeps after each miss: 10 scans 200 ms apart
// wait about two seconds in all. The caller holds _opLock throughout, so a stop waits as well.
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
                // macOS names its TUN interfaces utun*, Linux tun*.
                const std::string_view name(i->ifa_name);
                if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET ||
                    (name.rfind("utun", 0) != 0 && name.rfind("tun", 0) != 0))
                    continue;
                // Both sides are in network byte order, so no conversion is needed. The name is
                // copied into found before the list that owns it is freed.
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

void Tunnel::startMonitor(std::int64_t socksPort)
{
    stopMonitor();
    _monitor = std::make_unique<Monitor>(_env.scheduler, socksPort);
    Monitor& monitor = *_monitor;
    // The tick may keep a plain reference, because destroying the Monitor waits for a running
    // tick.
    monitor.ticks.schedule(_timings.healthTick, [this, &monitor] { healthTick(monitor); });
}

// Called with _opLock held. The order matters: cancelled is set and signalled before the Monitor
// is destroyed, because the destruction waits for a running tick, and that tick may itself be
// waiting for _opLock. Without the signal the two would wait for each other.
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
            // Checked again once the lock is held, since a stop may have cancelled the watch
            // between two attempts.
            std::lock_guard guard(monitor.mutex);
            if (!monitor.cancelled)
                return true;
            _opLock.unlock();
            return false;
        }
        // Waits up to 10 ms for a cancel, then tries the lock again.
        std::unique_lock guard(monitor.mutex);
        if (monitor.wake.wait_for(guard, std::chrono::milliseconds(10), [&] { return monitor.cancelled; }))
            return false;
    }
}

void Tunnel::healthTick(Monitor& monitor)
{
    if (!lockForMonitor(monitor))
        return;
    // Takes over the lock that lockForMonitor left held and releases it on every return.
    std::lock_guard op(_opLock, std::adopt_lock);
    const bool singboxDead = !_singbox || !_singbox->running();
    // In the sing-box mode _xray is empty by design, so it counts only when both engines are
    // expected.
    const bool dead = singboxDead || (!_singboxOnly && (!_xray || !_xray->running()));
    if (dead) {
        if (!_stopRequested)
            appendLog("helper", singboxDead ? "sing-box exited unexpectedly" : "xray exited unexpectedly");
        // Listeners get "error" first, as the sign of a crash, and "disconnected" once the engines
        // and routes are gone.
        setStatus("error");
        killProcesses();
        setStatus("disconnected");
        std::lock_guard guard(monitor.mutex);
        // The Monitor is only marked here, not destroyed: its destruction would wait for this very
        // tick. The next stop or start removes it.
        monitor.cancelled = true;
        return;
    }
    // In the Xray mode the tunnel carries nothing until Xray's SOCKS port
    // takes connections.
    if (!monitor.reported && _env.scheduler.now() - monitor.startedAt > _timings.connectedAfter &&
        (_singboxOnly || canConnect(monitor.socksPort, 300))) {
        // Set once for each start. With a tick every second and connectedAfter at 2.5 s, the third
        // tick is the first that can report.
        monitor.reported = true;
        setStatus("connected");
    }
    // Scheduled at the end of a tick, so the interval runs from there and two ticks do not
    // overlap.
    monitor.ticks.schedule(_timings.healthTick, [this, &monitor] { healthTick(monitor); });
}

void Tunnel::startPathMonitor()
{
    stopPathMonitor();
    {
        std::lock_guard guard(_lock);
        // The first look after a start has nothing to compare with and only sets the starting
        // point.
        _lastNetwork.reset();
    }
    _env.pathWatch.start([this] { onPathUpdate(); });
    _pathWatching = true;
}

void Tunnel::stopPathMonitor()
{
    _netDebounce.cancel();
    if (_pathWatching) {
        // Called only for a watch that was started, since stop and the destructor come here in
        // either case.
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
    // Asked without _lock, so readers of the status do not wait for the probe.
    auto network = _env.networkProbe.current();
    if (!network)
        return;
    std::optional<PhysicalNetwork> previous;
    bool changed = false;
    {
        std::lock_guard guard(_lock);
        previous = _lastNetwork;
        changed = previous && network->differsFrom(*previous);
        // A hardware address this look missed is still the one seen before,
        // so that a later look with another one is told apart.
        if (previous && !changed && !network->gatewayMac)
            network->gatewayMac = previous->gatewayMac;
        // Stored even when it differs, so one change of network asks for one reconnect and the
        // next look compares with the new network.
        _lastNetwork = network;
    }
    if (changed) {
        appendLog("helper", "нижняя сеть сменилась (" + previous->interfaceName + "→" + network->interfaceName +
                                ") → реконнект туннеля");
        scheduleNetReconnect();
    }
}

// The restart runs on the scheduler and not inside the path callback, because it stops the very
// watch that makes that callback.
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
    // A copy, because start may call stop, which resets _lastStart while the request is still
    // being read. Its configuration has been confined before and passes through confinement again,
    // so confinement has to accept its own result.
    const TunnelStart again = *_lastStart;
    // Nobody receives the returned error; a failed write or launch shows as the status "error".
    start(again);
}

// False covers two cases: a tool that could not be started, logged here with its error, and a
// non-zero exit, which is left to the caller to log.
bool Tunnel::routeCommand(const ToolCall& call)
{
    const CommandResult result = _env.runner.run(call.path, call.args);
    if (!result.started) {
        appendLog("route", "route command failed: " + result.error);
        return false;
    }
    return result.exitStatus == 0;
}

// Uses the macOS name of the setting. With the usual top of 65535 a first port of 32768 gives
// 32768 ports for outgoing connections. The start goes on whatever the result; an exit code is
// only logged.
void Tunnel::widenEphemeralPorts()
{
    const CommandResult result = _env.runner.run(_env.tools.sysctl, {"-w", "net.inet.ip.portrange.first=32768"});
    if (!result.started)
        return;
    appendLog("helper", "Start: ephemeral portrange.first=32768 (rc=" + std::to_string(result.exitStatus) + ")");
}

} // namespace orbvane::daemon
