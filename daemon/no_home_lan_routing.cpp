/*
 * Answers each home-LAN question with a fixed neutral result: the inputs are ignored, except the
 * configuration, which comes back untouched with the decision flag false.
 */
#include "daemon/no_home_lan_routing.h"

namespace orbvane::daemon {

std::optional<std::string> NoHomeLanRouting::probeFromPreferences(const std::string&)
{
    return std::nullopt;
}

HomeLanDecision NoHomeLanRouting::configForDetectedLocalHomeLan(const std::string& config, const std::string&)
{
    return {config, false, "home LAN detection not available, rule left as configured"};
}

std::vector<std::string> NoHomeLanRouting::overlappingRoutes(const std::string&)
{
    return {};
}

} // namespace orbvane::daemon
