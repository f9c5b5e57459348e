#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orbvane::daemon {

// An IPv4 network: address in host byte order with every host bit clear.
struct IPv4Cidr {
    std::uint32_t network = 0;
    int prefix = 0;

    // "a.b.c.d/p" with p from 0 to 32; host bits of the address are cleared.
    static std::optional<IPv4Cidr> parse(const std::string& text);
    // As parse(), but only for a text of decimal digits, dots and the one
    // slash: what goes on into a packet filter's rules is read the same way
    // by every reader, or refused.
    static std::optional<IPv4Cidr> parsePlain(const std::string& text);
    // 0 for prefix 0, else the prefix's leading bits set.
    static std::uint32_t mask(int prefix);
    bool contains(std::uint32_t address) const;
    // "a.b.c.d/p", the address with its host bits clear.
    std::string text() const;

    friend bool operator==(const IPv4Cidr&, const IPv4Cidr&) = default;
};

// Dotted decimal, most significant byte first.
std::string ipv4Text(std::uint32_t address);
// A dotted quad as the system parses it, in host byte order.
std::optional<std::uint32_t> parseIPv4(const std::string& text);

} // namespace orbvane::daemon
