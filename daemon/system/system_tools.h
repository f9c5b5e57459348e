#pragma once

#include <string>
#include <vector>

namespace orbvane::daemon {

// One run of a system tool: its path and its argument vector.
struct ToolCall {
    std::string path;
    std::vector<std::string> args;

    friend bool operator==(const ToolCall&, const ToolCall&) = default;
};

// Paths of the system tools the daemon runs through its command runner,
// and which system's command lines they take.
struct SystemTools {
    enum class Platform { Linux, MacOS };

    Platform platform = Platform::Linux;
    std::string route = "/sbin/route";
    std::string sysctl = "/usr/sbin/sysctl";
    std::string ip = "/usr/sbin/ip";
    std::string ping = "/usr/bin/ping";

    // Every tool from dir by its base name (for tests and stand-ins).
    static SystemTools fromDir(const std::string& dir);

    // A route sending cidr into the TUN interface tun, and its removal.
    ToolCall addTunRoute(const std::string& cidr, const std::string& tun) const;
    ToolCall deleteTunRoute(const std::string& cidr, const std::string& tun) const;
};

} // namespace orbvane::daemon
