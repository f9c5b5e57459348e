/*
 * Decides whether the home server answers on the local network and, if so, rewrites the sing-box
 * configuration so that its home network goes direct. The first check that fails returns the
 * configuration unchanged with its reason, and the TCP connection comes last because it can wait.
 * The machine is asked only through the two functions in Network, so the decision itself does not
 * depend on where the answers come from.
 */
#include "daemon/system_home_lan_routing.h"

#include "daemon/home_lan_overlap.h"
#include "daemon/home_lan_rule.h"
#include "daemon/probe_endpoint.h"
#include "daemon/system/physical_interface_probe.h"
#include "daemon/system/physical_interfaces.h"

#include <algorithm>
#include <utility>

namespace orbvane::daemon {

namespace {

constexpr const char* kNoAnswer = "probe TCP endpoint did not answer on physical interface";

bool inAny(std::uint32_t address, const std::vector<IPv4Cidr>& networks)
{
    return std::any_of(networks.begin(), networks.end(), [&](const IPv4Cidr& n) { return n.contains(address); });
}

} // namespace

SystemHomeLanRouting::Network SystemHomeLanRouting::systemNetwork()
{
    // The lambda leaves the third parameter, the wait, at its default of 700 ms for each
    // interface.
    return {activePhysicalIPv4Networks,
            [](std::uint32_t address, std::uint16_t port) { return answersOnPhysicalInterface(address, port); }};
}

SystemHomeLanRouting::SystemHomeLanRouting(LanProbePreferences preferences, Network network)
    : _preferences(std::move(preferences)), _network(std::move(network))
{
}

std::optional<std::string> SystemHomeLanRouting::probeFromPreferences(const std::string& config)
{
    const auto id = HomeLanRule::serverId(config);
    if (!id)
        return std::nullopt;
    return _preferences.probeFor(*id);
}

HomeLanDecision SystemHomeLanRouting::configForDetectedLocalHomeLan(const std::string& config, const std::string& probe)
{
    const auto unchanged = [&](const char* reason) { return HomeLanDecision{config, false, reason}; };
    if (probe.empty())
        return unchanged("probe is empty");
    if (overlappingRoutes(config).empty())
        return unchanged("no overlapping home LAN");
    const std::size_t hostStart = probe.find_first_not_of(':');
    if (hostStart == std::string::npos)
        return unchanged("no overlapping home LAN");
    const auto host = parseIPv4(probe.substr(hostStart, probe.find(':', hostStart) - hostStart));
    if (!host)
        return unchanged("probe address is not IPv4");
    std::vector<IPv4Cidr> homes;
    // Texts that are not IPv4 networks are passed over. If none is left, the probe address counts
    // as outside.
    for (const auto& text : HomeLanRule::cidrTexts(config))
        if (const auto home = IPv4Cidr::parse(text))
            homes.push_back(*home);
    if (!inAny(*host, homes))
        return unchanged("probe address is outside configured home LAN");
    const auto endpoint = ProbeEndpoint::parse(probe);
    // An address on no local network is not tried: it could only be
    // reached through a router, and then not at home.
    if (!endpoint || !inAny(endpoint->address, _network.localNetworks()) ||
        !_network.answers(endpoint->address, endpoint->port))
        return unchanged(kNoAnswer);
    const auto rewritten = HomeLanRule::switchedToDirect(config);
    if (const auto* failure = std::get_if<HomeLanRule::Failure>(&rewritten)) {
        switch (*failure) {
        case HomeLanRule::Failure::Unreadable:
            return unchanged("could not parse sing-box route config");
        case HomeLanRule::Failure::NotFound:
            return unchanged("home LAN rule not found before LAN bypass");
        case HomeLanRule::Failure::Unserialisable:
            return unchanged("could not serialize local sing-box route config");
        }
    }
    // The failures have returned by now, so the result holds text. A new Failure value needs its
    // own case above, or std::get throws here.
    return {std::get<std::string>(rewritten), true, "home server is reachable on physical interface"};
}

std::vector<std::string> SystemHomeLanRouting::overlappingRoutes(const std::string& config)
{
    const auto homes = HomeLanRule::cidrTexts(config);
    // Without home networks the local ones are not looked up.
    if (homes.empty())
        return {};
    return overlappingHomeLanRoutes(homes, _network.localNetworks());
}

} // namespace orbvane::daemon
