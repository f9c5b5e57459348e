#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orbvane::daemon {

struct CommandResult {
    // False when the tool could not be started; error then says why.
    bool started = false;
    int exitStatus = -1;
    std::string output;
    std::string error;
};

// Runs a system tool (route, arp, ping, sysctl, pfctl, nft, ...) by path
// with an argument vector, never through a shell, and waits for it; input,
// when given, is the tool's standard input (else it reads nothing). Tests
// replace it with a recording fake.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual CommandResult run(const std::string& path, const std::vector<std::string>& args,
                              const std::optional<std::string>& input = std::nullopt) = 0;
};

// Why a tool's run failed, for a log line: "<tool> could not be started:
// ...", or "<tool> exited with status N" and the first line it printed;
// empty when it ran and exited with status 0.
std::string toolFailure(const std::string& tool, const CommandResult& result);

} // namespace orbvane::daemon
