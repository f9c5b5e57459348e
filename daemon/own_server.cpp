/*
 * Runs one engine as a supervised server and starts it again after the engine dies or the daemon
 * restarts. launch() starts it on the configuration already written, then keeps the marker in
 * memory and in the run folder and arms the tick. monitorTick() reads the configuration back and
 * starts again from the marker in memory, while restoreIfWanted() takes the marker from its file.
 * The mutex is recursive because a start made from a tick or a restore locks it again in launch().
 */
#include "daemon/own_server.h"

#include "daemon/daemon_log.h"
#include "daemon/folder_files.h"
#include "daemon/start_request.h"
#include "daemon/support_folder.h"
#include "daemon/system/command_runner.h"

#include <unistd.h>

namespace orbvane::daemon {

OwnServer::OwnServer(const SupportFolder& folder, DaemonLog& log, CommandRunner& runner, SystemTools tools,
                     Scheduler& scheduler, OwnServerTimings timings, OwnServerProfile profile)
    : _folder(folder), _log(log), _runner(runner), _tools(std::move(tools)), _profile(std::move(profile)),
      _engine(folder, log, scheduler, _profile.launch, _profile.recordName, timings, [this] { monitorTick(); })
{
}

OwnServer::~OwnServer() = default;

void OwnServer::endSupervision()
{
    // A tick runs under the lock: once it is taken no tick runs, and one
    // still waiting for it finds the supervision ended.
    std::lock_guard guard(_lock);
    _engine.unwatch();
}

void OwnServer::log(const std::string& line)
{
    _log.append(_profile.launch.logTag, line);
}

std::optional<std::string> OwnServer::confined(const std::string& config)
{
    std::string stem = _profile.configName;
    // A name without ".json" stays whole, since rfind() then gives npos.
    stem = stem.substr(0, stem.rfind(".json"));
    const EngineConfigConfinement confinement(_folder.paths(), _profile.family, stem);
    ConfinedConfig result = confinement.confine(config);
    if (!result.refusal.empty()) {
        log("configuration refused: " + result.refusal);
        return std::nullopt;
    }
    return std::move(result.config);
}

bool OwnServer::writeConfig(const std::string& config)
{
    return writeFileAtomically(_folder.runFd(), _profile.configName, config, 0600).empty();
}

std::string OwnServer::launch(const std::string& marker)
{
    std::lock_guard guard(_lock);
    std::string error;
    switch (_engine.start(error)) {
    case EngineStart::LaunchFailed:
        log(_profile.launch.name + " не запустился: " + error);
        return "start_failed";
    case EngineStart::DiedAtOnce:
        log(_profile.diedAtOnceLine);
        return "start_failed";
    case EngineStart::Running:
        break;
    }
    // Reached only with a running engine, so a failed launch leaves the earlier marker as it was.
    _wantedMarker = marker;
    writeFileAtomically(_folder.runFd(), _profile.markerName, marker, 0600);
    allowThroughFirewall();
    _engine.watch();
    return {};
}

void OwnServer::stop(bool keepWanted)
{
    std::lock_guard guard(_lock);
    // The watch ends first, so no later tick takes the stopped engine for a dead one and restarts
    // it.
    _engine.unwatch();
    _engine.stop();
    releaseNetwork();
    // The marker stays in memory and on disk, so restoreIfWanted() can bring the server back at
    // the next daemon start.
    if (keepWanted)
        return;
    ::unlinkat(_folder.runFd(), _profile.markerName, 0);
    _wantedMarker.reset();
    log(_profile.stoppedLine);
}

std::string OwnServer::status()
{
    std::lock_guard guard(_lock);
    return _engine.running() ? "running" : "stopped";
}

std::optional<KeyPair> OwnServer::genKeys(int watchedConnection)
{
    // Runs without the lock: the command may take up to the key time-out (5 s by default), and
    // status() or stop() should not wait for it.
    const EngineQueryResult query = _engine.runQuery(_profile.keyArgs, watchedConnection);
    if (!query.output) {
        if (query.timedOut || query.clientLeft)
            log(_profile.keyArgs.back() + ": " + query.error);
        else
            log(_profile.keyArgs.back() + ": не запустился: " + query.error);
        return std::nullopt;
    }
    return parseKeyPair(*query.output, _profile.publicKeyName);
}

void OwnServer::restoreIfWanted()
{
    const auto marker = readFileIn(_folder.runFd(), _profile.markerName, 4096);
    if (!marker)
        return;
    const auto port = markerPort(*marker);
    if (!port || !validServerPort(*port))
        return;
    const auto config = readFileIn(_folder.runFd(), _profile.configName, kMaxStartBytes);
    if (!config)
        return;
    std::lock_guard guard(_lock);
    log(_profile.restoringLine);
    // A busy port may be held by an engine that outlived its daemon. The start below is tried
    // whether or not that engine could be ended.
    if (!portFree(*port, _profile.protocol)) {
        log("порт занят — добиваем осиротевший " + _profile.launch.name);
        if (!_engine.endLeftover())
            log("порт держит не наш прежний " + _profile.launch.name + " — его не трогаем");
    }
    startFromMarker(*config, *marker);
}

void OwnServer::monitorTick()
{
    std::lock_guard guard(_lock);
    // A stop or a new start since this tick was due ends this watch.
    if (!_engine.watching())
        return;
    const auto config = readFileIn(_folder.runFd(), _profile.configName, kMaxStartBytes);
    // An engine that runs, a server that is not wanted or a configuration that cannot be read
    // starts nothing, but the watch goes on and looks again at the next tick.
    if (_engine.running() || !_wantedMarker || !config) {
        _engine.nextTick();
        return;
    }
    log("процесс умер — перезапуск");
    // A copy, because startFromMarker() takes a reference and launch() assigns _wantedMarker while
    // that reference is in use.
    const std::string marker = *_wantedMarker;
    startFromMarker(*config, marker);
}

// The results of both commands are ignored, so a firewall entry that fails does not undo a start
// that worked.
void OwnServer::allowThroughFirewall()
{
    if (::access(_tools.socketfilterfw.c_str(), F_OK) != 0)
        return;
    const std::string engine = _folder.paths().binDir() + "/" + _profile.launch.name;
    _runner.run(_tools.socketfilterfw, {"--add", engine});
    _runner.run(_tools.socketfilterfw, {"--unblockapp", engine});
}

} // namespace orbvane::daemon
