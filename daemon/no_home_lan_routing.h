#pragma once

#include "daemon/home_lan_routing.h"

namespace orbvane::daemon {

// Stands in until home-LAN detection is built: no probe from the
// preferences, the configuration unchanged (the home server counts as
// remote) and no overlapping networks.
class NoHomeLanRouting : public HomeLanRouting {
public:
    std::optional<std::string> probeFromPreferences(const std::string& config) override;
    HomeLanDecision configForDetectedLocalHomeLan(const std::string& config, const std::string& probe) override;
    std::vector<std::string> overlappingRoutes(const std::string& config) override;
};

} // namespace orbvane::daemon
