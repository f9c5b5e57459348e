#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orbvane::daemon {

struct HomeLanDecision {
    std::string config;
    bool isLocal = false;
    // Why the decision was taken, for the log.
    std::string reason;
};

// The home-LAN steps of a sing-box start: finding the home server's probe
// address, switching the home-LAN rule to direct when that server answers
// on the local network, and the home-LAN networks that overlap the
// machine's own and must be routed into the tunnel.
class HomeLanRouting {
public:
    virtual ~HomeLanRouting() = default;
    virtual std::optional<std::string> probeFromPreferences(const std::string& config) = 0;
    virtual HomeLanDecision configForDetectedLocalHomeLan(const std::string& config, const std::string& probe) = 0;
    virtual std::vector<std::string> overlappingRoutes(const std::string& config) = 0;
};

} // namespace orbvane::daemon
