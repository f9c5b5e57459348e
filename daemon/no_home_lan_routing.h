#pragma once

#include "daemon/home_lan_routing.h"

namespace orbvane::daemon {

// Home-LAN detection switched off, for supervisor tests that look at other
// things: no probe from the preferences, the configuration unchanged (the
// home server counts as remote) and no overlapping networks.
class NoHomeLanRouting : public HomeLanRouting {
public:
    std::optional<std::string> probeFromPreferences(const std::string& config) override;
    HomeLanDecision configForDetectedLocalHomeLan(const std::string& config, const std::string& probe) override;
    std::vector<std::string> overlappingRoutes(const std::string& config) override;
};

} // namespace orbvane::daemon
