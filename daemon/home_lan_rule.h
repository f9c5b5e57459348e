#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orbvane::daemon {

// The home-LAN rule of a sing-box client configuration: the route rule right
// before the LAN-bypass rule (the first rule sending 10/8, 172.16/12,
// 192.168/16 and 169.254/16 "direct"). Its "ip_cidr" lists the home
// networks, its "outbound" ("srv-" + id) the server that carries them.
class HomeLanRule {
public:
    enum class Failure {
        // Not JSON, or "route"/"rules" not of the expected kinds.
        Unreadable,
        // No LAN-bypass rule, or nothing before it.
        NotFound,
        Unserialisable,
    };

    static std::vector<std::string> cidrTexts(const std::string& config);
    static std::optional<std::string> serverId(const std::string& config);
    // The configuration with the rule's outbound set to "direct", as
    // compact JSON.
    static std::variant<std::string, Failure> switchedToDirect(const std::string& config);
};

} // namespace orbvane::daemon
