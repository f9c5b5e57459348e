/*
 * Switches IPv4 forwarding on and back through sysctl, with a file in the run folder as the only
 * memory between turnOn() and restore(), so the pair also works across two processes.
 */
#include "daemon/system/ip_forwarding.h"

#include "daemon/folder_files.h"
#include "daemon/system/command_runner.h"
#include "daemon/trimmed_text.h"

#include <optional>

#include <unistd.h>

namespace orbvane::daemon {

namespace {

// A value sysctl printed: digits alone (around them only white space).
std::optional<std::string> forwardingValue(const std::string& text)
{
    const std::string value(trimmedText(text));
    if (value.empty() || value.size() > 8 || value.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return value;
}

} // namespace

IpForwarding::IpForwarding(CommandRunner& runner, std::string sysctl, std::string key, int runFd)
    : _runner(runner), _sysctl(std::move(sysctl)), _key(std::move(key)), _runFd(runFd)
{
}

void IpForwarding::turnOn()
{
    // A second turnOn() must not save again: it would read the 1 set by the first, and restore()
    // would then leave forwarding on.
    if (!readFileIn(_runFd, kSavedName, 64)) {
        // Unreadable counts as off, the system's default.
        const CommandResult current = _runner.run(_sysctl, {"-n", _key});
        const auto value = current.started && current.exitStatus == 0 ? forwardingValue(current.output) : std::nullopt;
        writeFileAtomically(_runFd, kSavedName, value.value_or("0"), 0600);
    }
    _runner.run(_sysctl, {"-w", _key + "=1"});
}

void IpForwarding::restore()
{
    const auto saved = readFileIn(_runFd, kSavedName, 64);
    if (!saved)
        return;
    // The file's text is checked again before it becomes part of an argument; anything but one to
    // eight digits sets 0.
    _runner.run(_sysctl, {"-w", _key + "=" + forwardingValue(*saved).value_or("0")});
    ::unlinkat(_runFd, kSavedName, 0);
}

} // namespace orbvane::daemon
