/*
 * Converts between IPv4 text and host-order integers, and does the prefix arithmetic on them.
 * Parsing clears the host bits, so two texts for the same network compare equal, and contains can
 * test an address with one XOR and a mask.
 */
#include "daemon/ipv4_cidr.h"

#include <charconv>

#include <arpa/inet.h>

namespace orbvane::daemon {

std::optional<IPv4Cidr> IPv4Cidr::parse(const std::string& text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos || text.find('/', slash + 1) != std::string::npos)
        return std::nullopt;
    // from_chars takes a minus but no plus, so one plus is removed first; "+-5" keeps its plus and
    // fails.
    std::string prefixText = text.substr(slash + 1);
    // A signed decimal, so an explicit plus sign is allowed.
    if (prefixText.size() > 1 && prefixText[0] == '+' && prefixText[1] != '-')
        prefixText.erase(0, 1);
    int prefix = -1;
    const auto [end, error] = std::from_chars(prefixText.data(), prefixText.data() + prefixText.size(), prefix);
    // The number must reach the end of the text, so "24x" is refused.
    if (prefixText.empty() || error != std::errc() || end != prefixText.data() + prefixText.size() || prefix < 0 ||
        prefix > 32)
        return std::nullopt;
    const auto address = parseIPv4(text.substr(0, slash));
    if (!address)
        return std::nullopt;
    return IPv4Cidr{*address & mask(prefix), prefix};
}

std::optional<IPv4Cidr> IPv4Cidr::parsePlain(const std::string& text)
{
    // Keeps out the plus and minus signs that parse would accept in the prefix.
    if (text.find_first_not_of("0123456789./") != std::string::npos)
        return std::nullopt;
    return parse(text);
}

std::string IPv4Cidr::text() const
{
    return ipv4Text(network) + "/" + std::to_string(prefix);
}

std::uint32_t IPv4Cidr::mask(int prefix)
{
    // Prefix 0 is handled apart because shifting 32 bits by 32 is undefined; 24 gives 0xFFFFFF00.
    return prefix <= 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
}

bool IPv4Cidr::contains(std::uint32_t address) const
{
    return ((address ^ network) & mask(prefix)) == 0;
}

std::string ipv4Text(std::uint32_t address)
{
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xff) + "." +
           std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
}

std::optional<std::uint32_t> parseIPv4(const std::string& text)
{
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1)
        return std::nullopt;
    return ntohl(address.s_addr);
}

} // namespace orbvane::daemon
