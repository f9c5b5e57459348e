/*
 * Runs an engine for one answer and collects what it prints. The calling thread launches the
 * child, drains its output and waits for its exit, while a deadline and a watch on the client's
 * connection may each kill it meanwhile. Both only set a flag and send SIGKILL; the result is
 * chosen from the flags once the child has ended.
 */
#include "daemon/engine_query.h"

#include "daemon/child_process.h"
#include "daemon/delayed_task.h"
#include "daemon/hangup_watch.h"
#include "daemon/support_folder.h"

#include <atomic>
#include <memory>
#include <mutex>

#include <signal.h>

namespace orbvane::daemon {

EngineQueryResult runEngineQuery(const SupportFolder& folder, Scheduler& scheduler, const EngineQuery& query)
{
    EngineQueryResult result;
    const EngineExecutable executable = folder.openEngine(query.name);
    if (!executable.fd) {
        result.error = executable.error;
        result.untrusted = executable.untrusted;
        return result;
    }
    std::mutex outputMutex;
    std::string output;
    ChildProcess::Options options;
    options.path = folder.paths().binDir() + "/" + query.name;
    options.args = query.args;
    options.executableFd = executable.fd.get();
    options.workDirFd = folder.runFd();
    options.discardStderr = query.discardStderr;
    options.onOutput = [&](std::string_view chunk) {
        std::lock_guard guard(outputMutex);
        output.append(chunk);
    };
    // The deadline runs from before the launch, so it counts from the
    // moment the client's request was taken up.
    std::unique_ptr<ChildProcess> child;
    // Guards child and timedOut, which the deadline's callback and this thread both use.
    std::mutex childMutex;
    bool timedOut = false;
    std::atomic<bool> clientLeft = false;
    {
        // Ending the query's process group ends its output too (helpers it
        // started share it), so the drain below returns.
        DelayedTask deadline(scheduler);
        deadline.schedule(query.timeout, [&] {
            std::lock_guard guard(childMutex);
            timedOut = true;
            if (child)
                child->sendSignal(SIGKILL);
        });
        {
            std::string error;
            auto launched = ChildProcess::launch(options, error);
            std::lock_guard guard(childMutex);
            child = std::move(launched);
            if (!child) {
                result.error = error;
                return result;
            }
            // The deadline may have fired during the launch, when child was still null and nothing
            // could be killed; the flag it left is acted on here.
            if (timedOut)
                child->sendSignal(SIGKILL);
        }
        // Created only once child is set, so its callback can use child without a null check.
        const HangupWatch clientGone(query.watchedConnection, [&] {
            clientLeft = true;
            child->sendSignal(SIGKILL);
        });
        child->drainOutput();
        child->waitExit();
    }
    // When both happened, the time-out is the one reported. Partial output is dropped in either
    // case.
    if (timedOut) {
        result.timedOut = true;
        result.error = "no answer within " + std::to_string(query.timeout.count()) + " ms, the query was ended";
    } else if (clientLeft) {
        result.clientLeft = true;
        result.error = "its client left, the query was ended";
    } else {
        std::lock_guard guard(outputMutex);
        result.output = std::move(output);
    }
    return result;
}

} // namespace orbvane::daemon
