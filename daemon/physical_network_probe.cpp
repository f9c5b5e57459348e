/*
 * Turns one look at the physical network into a single text and compares two looks through such
 * texts. key() and differsFrom() both go through makeKey(), so they share its sorting and its word
 * for absent parts.
 */
#include "daemon/physical_network_probe.h"

#include <algorithm>

namespace orbvane::daemon {

std::string PhysicalNetwork::key() const
{
    return PhysicalNetworkProbe::makeKey(interfaceName, networks, gateway, gatewayMac);
}

bool PhysicalNetwork::differsFrom(const PhysicalNetwork& earlier) const
{
    // With one MAC missing both are left out, so a look with a MAC equals the same network without
    // one.
    const bool bothMacsKnown = gatewayMac && earlier.gatewayMac;
    const auto keyOf = [bothMacsKnown](const PhysicalNetwork& look) {
        return PhysicalNetworkProbe::makeKey(look.interfaceName, look.networks, look.gateway,
                                             bothMacsKnown ? look.gatewayMac : std::optional<std::string>());
    };
    return keyOf(*this) != keyOf(earlier);
}

std::string PhysicalNetworkProbe::makeKey(const std::string& interfaceName, std::vector<std::string> networks,
                                          const std::optional<std::string>& gateway,
                                          const std::optional<std::string>& gatewayMac)
{
    // networks is a copy, so the caller's order stays; unsorted, the same networks in another
    // order would read as a change.
    std::sort(networks.begin(), networks.end());
    std::string joined;
    for (const auto& n : networks)
        joined += (joined.empty() ? "" : ",") + n;
    return interfaceName + "|" + joined + "|gateway=" + gateway.value_or("unknown") +
           "|gatewayMac=" + gatewayMac.value_or("unknown");
}

} // namespace orbvane::daemon
