/*
 * Keeps at most one engine process, with its record on disk and a timer for the supervision.
 * start() puts the process and its record in place, and stop() takes both away. Each tick is
 * scheduled singly, so the supervision goes on only while the owner's onTick calls nextTick() or
 * watch() again.
 */
#include "daemon/own_server_engine.h"

#include "daemon/child_process.h"
#include "daemon/daemon_log.h"
#include "daemon/support_folder.h"

namespace orbvane::daemon {

OwnServerEngine::OwnServerEngine(const SupportFolder& folder, DaemonLog& log, Scheduler& scheduler, EngineLaunch launch,
                                 std::string pidRecord, OwnServerTimings timings, std::function<void()> onTick)
    : _folder(folder), _log(log), _scheduler(scheduler), _launch(std::move(launch)),
      _record(folder.runFd(), std::move(pidRecord)), _timings(timings), _onTick(std::move(onTick)), _monitor(scheduler)
{
}

OwnServerEngine::~OwnServerEngine()
{
    _monitor.cancel();
}

EngineStart OwnServerEngine::start(std::string& error)
{
    auto process = launchEngine(_folder, _log, _launch, error);
    if (!process)
        return EngineStart::LaunchFailed;
    // Returning here drops the new process before _process or the record is touched.
    if (process->endsWithin(_timings.startCheck))
        return EngineStart::DiedAtOnce;
    _process = std::move(process);
    // A record that cannot be written is only logged: the engine runs, but a later daemon may be
    // unable to recognise it as its own.
    if (const std::string recordError = _record.record(_process->pid()); !recordError.empty())
        _log.append(_launch.logTag, "процесс не записан: " + recordError);
    return EngineStart::Running;
}

bool OwnServerEngine::running()
{
    return _process && _process->running();
}

void OwnServerEngine::stop()
{
    // A process that ended by itself is still held here, so its record is removed too.
    if (!_process)
        return;
    endChild(*_process, _scheduler, _timings.stopGrace);
    _process.reset();
    _record.remove();
}

bool OwnServerEngine::endLeftover()
{
    return _record.endLeftover(_scheduler, _timings.stopGrace).has_value();
}

void OwnServerEngine::watch()
{
    _watching = true;
    nextTick();
}

void OwnServerEngine::nextTick()
{
    // Without this test a tick that calls in after unwatch() would arm the timer again.
    if (_watching)
        _monitor.schedule(_timings.monitorInterval, [this] { _onTick(); });
}

void OwnServerEngine::unwatch()
{
    _watching = false;
    _monitor.cancel();
}

EngineQueryResult OwnServerEngine::runQuery(const std::vector<std::string>& args, int watchedConnection) const
{
    return runEngineQuery(_folder, _scheduler,
                          {.name = _launch.name,
                           .args = args,
                           .timeout = _timings.keyTimeout,
                           .watchedConnection = watchedConnection,
                           .discardStderr = true});
}

} // namespace orbvane::daemon
