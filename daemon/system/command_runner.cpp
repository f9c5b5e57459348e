/*
 * Words a tool's failure from its CommandResult, looking at the start first, then the exit status,
 * then the output.
 */
#include "daemon/system/command_runner.h"

namespace orbvane::daemon {

std::string toolFailure(const std::string& tool, const CommandResult& result)
{
    if (!result.started)
        return tool + " could not be started: " + result.error;
    if (result.exitStatus == 0)
        return {};
    const std::string status =
        result.exitStatus < 0 ? " ended by a signal" : " exited with status " + std::to_string(result.exitStatus);
    const std::size_t start = result.output.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return tool + status;
    // Without a further line feed, find gives npos and substr simply runs to the end of the
    // output.
    return tool + status + ": " + result.output.substr(start, result.output.find('\n', start) - start);
}

} // namespace orbvane::daemon
