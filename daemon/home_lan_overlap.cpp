/*
 * Pairs each parsable home network with each local one and turns every overlap into one or two
 * route texts. The set drops duplicates that several pairs produce and gives the text order.
 */
#include "daemon/home_lan_overlap.h"

#include <algorithm>
#include <set>

namespace orbvane::daemon {

std::vector<std::string> overlappingHomeLanRoutes(const std::vector<std::string>& homes,
                                                  const std::vector<IPv4Cidr>& locals)
{
    std::set<std::string> routes;
    for (const auto& text : homes) {
        const auto home = IPv4Cidr::parse(text);
        if (!home)
            continue;
        for (const auto& local : locals) {
            const int shorter = std::min(home->prefix, local.prefix);
            // Two prefixes overlap only if one holds the other, so comparing the shorter one's
            // bits is enough.
            if (((home->network ^ local.network) & IPv4Cidr::mask(shorter)) != 0)
                continue;
            const int longer = std::max(home->prefix, local.prefix);
            const IPv4Cidr& narrower = local.prefix >= home->prefix ? local : *home;
            const std::uint32_t base = narrower.network & IPv4Cidr::mask(longer);
            // A single address cannot be halved, so a /32 goes in whole.
            if (local.prefix < home->prefix || longer == 32) {
                routes.insert(ipv4Text(base) + "/" + std::to_string(longer));
            } else {
                // Two routes one bit longer win over the local route; one of
                // the same length would not.
                routes.insert(ipv4Text(base) + "/" + std::to_string(longer + 1));
                routes.insert(ipv4Text(base + (std::uint32_t{1} << (31 - longer))) + "/" + std::to_string(longer + 1));
            }
        }
    }
    return {routes.begin(), routes.end()};
}

} // namespace orbvane::daemon
