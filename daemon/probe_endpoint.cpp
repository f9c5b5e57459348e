/*
 * Splits a probe address at its colons, checks port and address, and formats it again from the
 * parsed numbers. probeLogText() relies on this: it logs rebuilt numbers or a fixed word.
 */
#include "daemon/probe_endpoint.h"

#include "daemon/ipv4_cidr.h"

#include <charconv>
#include <vector>

namespace orbvane::daemon {

std::optional<ProbeEndpoint> ProbeEndpoint::parse(const std::string& text)
{
    std::vector<std::string> pieces;
    for (std::size_t from = 0;;) {
        const std::size_t colon = text.find(':', from);
        pieces.push_back(text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
        if (colon == std::string::npos)
            break;
        from = colon + 1;
    }
    if (pieces.size() > 2)
        return std::nullopt;
    ProbeEndpoint endpoint;
    if (pieces.size() == 2) {
        std::string port = pieces[1];
        // from_chars accepts no plus sign, so one is dropped; a lone "+" stays and fails.
        if (port.size() > 1 && port[0] == '+')
            port.erase(0, 1);
        // The target has 16 bits, so 65536 is an error; the end check catches "22x".
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), endpoint.port);
        if (port.empty() || error != std::errc() || end != port.data() + port.size() || endpoint.port == 0)
            return std::nullopt;
        endpoint.portGiven = true;
    }
    // inet_pton stops at a NUL; the address piece must hold none.
    if (pieces[0].find('\0') != std::string::npos)
        return std::nullopt;
    const auto address = parseIPv4(pieces[0]);
    if (!address)
        return std::nullopt;
    endpoint.address = *address;
    return endpoint;
}

std::string ProbeEndpoint::text() const
{
    return ipv4Text(address) + (portGiven ? ":" + std::to_string(port) : std::string());
}

std::string probeLogText(const std::string& probe)
{
    if (probe.empty())
        return "<empty>";
    const auto endpoint = ProbeEndpoint::parse(probe);
    return endpoint ? endpoint->text() : "<invalid>";
}

} // namespace orbvane::daemon
