/*
 * Starts an engine and ends it again. launchEngine opens the executable through the support
 * folder, hands its descriptor to ChildProcess and turns the output into log lines; endChild asks
 * the child to stop and forces it after the grace period.
 */
#include "daemon/engine_launch.h"

#include "daemon/child_process.h"
#include "daemon/daemon_log.h"
#include "daemon/delayed_task.h"
#include "daemon/output_lines.h"
#include "daemon/support_folder.h"

#include <signal.h>

namespace orbvane::daemon {

std::unique_ptr<ChildProcess> launchEngine(const SupportFolder& folder, DaemonLog& log, const EngineLaunch& launch,
                                           std::string& error)
{
    const std::string path = folder.paths().binDir() + "/" + launch.name;
    const EngineExecutable executable = folder.openEngine(launch.name);
    if (!executable.fd) {
        error = executable.untrusted ? path + " " + executable.error : executable.error;
        if (executable.untrusted)
            log.append("helper", "engine " + error);
        return nullptr;
    }
    ChildProcess::Options options;
    options.path = path;
    options.args = launch.args;
    options.executableFd = executable.fd.get();
    options.workDirFd = folder.runFd();
    options.extraEnv = launch.extraEnv;
    // The output callback shares ownership of the line splitter, which so outlives this function;
    // log is only referenced and must outlive the child's output.
    auto lines =
        std::make_shared<OutputLines>([&log, tag = launch.logTag](const std::string& line) { log.append(tag, line); });
    options.onOutput = [lines](std::string_view chunk) {
        if (chunk.empty())
            lines->finish();
        else
            lines->feed(chunk);
    };
    return ChildProcess::launch(options, error);
}

void endChild(ChildProcess& child, Scheduler& scheduler, std::chrono::milliseconds grace)
{
    if (child.running()) {
        child.sendSignal(SIGTERM);
        DelayedTask kill(scheduler);
        // Armed before the wait, since waitExit blocks this thread and only the timer can then
        // stop a child that ignores SIGTERM.
        kill.schedule(grace, [&child] { child.sendSignal(SIGKILL); });
        child.waitExit();
    }
    child.detachOutput();
}

} // namespace orbvane::daemon
