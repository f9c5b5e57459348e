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
    std::string arp = "/usr/sbin/arp";
    std::string pfctl = "/sbin/pfctl";
    std::string nft = "/usr/sbin/nft";
    // Run only when it exists (macOS's application firewall).
    std::string socketfilterfw = "/usr/libexec/ApplicationFirewall/socketfilterfw";

    // Every tool from dir by its base name (for tests and stand-ins).
    static SystemTools fromDir(const std::string& dir);

    // A route sending cidr into the TUN interface tun, and its removal.
    ToolCall addTunRoute(const std::string& cidr, const std::string& tun) const;
    ToolCall deleteTunRoute(const std::string& cidr, const std::string& tun) const;

    // The neighbour table's entry for gateway on interface, and the pattern
    // whose first group is the hardware address in what that prints.
    ToolCall neighbourLookup(const std::string& gateway, const std::string& interfaceName) const;
    std::string neighbourPattern(const std::string& interfaceName) const;
    // One ping from source to gateway, only to get the gateway resolved.
    ToolCall neighbourFill(const std::string& source, const std::string& gateway) const;
};

} // namespace orbvane::daemon
