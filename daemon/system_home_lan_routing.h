#pragma once

#include "daemon/home_lan_routing.h"
#include "daemon/ipv4_cidr.h"
#include "daemon/lan_probe_preferences.h"

#include <cstdint>
#include <functional>

namespace orbvane::daemon {

// Home-LAN detection on this machine: the probe address from the app's
// preferences, a TCP probe of the home server over the physical network,
// and the home networks that overlap the local ones.
class SystemHomeLanRouting : public HomeLanRouting {
public:
    // What the decision asks of the machine; tests put fakes here.
    struct Network {
        std::function<std::vector<IPv4Cidr>()> localNetworks;
        std::function<bool(std::uint32_t address, std::uint16_t port)> answers;
    };
    static Network systemNetwork();

    explicit SystemHomeLanRouting(LanProbePreferences preferences, Network network = systemNetwork());

    std::optional<std::string> probeFromPreferences(const std::string& config) override;
    HomeLanDecision configForDetectedLocalHomeLan(const std::string& config, const std::string& probe) override;
    std::vector<std::string> overlappingRoutes(const std::string& config) override;

private:
    const LanProbePreferences _preferences;
    const Network _network;
};

} // namespace orbvane::daemon
