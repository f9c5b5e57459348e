#pragma once

#include "daemon/system/command_runner.h"

namespace orbvane::daemon {

// fork/execve with the daemon's environment; standard output is captured,
// standard error goes to the null device.
class PosixCommandRunner : public CommandRunner {
public:
    CommandResult run(const std::string& path, const std::vector<std::string>& args,
                      const std::optional<std::string>& input = std::nullopt) override;
};

} // namespace orbvane::daemon
