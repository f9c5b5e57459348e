/*
 * Runs one command to its end as a child process and returns its whole output and exit status; the
 * caller is blocked meanwhile.
 */
#include "daemon/system/posix_command_runner.h"

#include "daemon/child_process.h"

namespace orbvane::daemon {

CommandResult PosixCommandRunner::run(const std::string& path, const std::vector<std::string>& args,
                                      const std::optional<std::string>& input)
{
    CommandResult result;
    std::string output;
    ChildProcess::Options options;
    options.path = path;
    options.args = args;
    options.onOutput = [&output](std::string_view chunk) { output.append(chunk); };
    options.discardStderr = true;
    options.input = input;
    std::string error;
    auto child = ChildProcess::launch(options, error);
    if (!child) {
        result.error = error;
        return result;
    }
    // Drained before the wait: a child that fills the pipe would block on its write and never
    // exit.
    child->drainOutput();
    result.started = true;
    result.exitStatus = child->waitExit();
    result.output = std::move(output);
    return result;
}

} // namespace orbvane::daemon
