#pragma once

#include <QString>

#include <optional>

namespace orbvane {

// IP networks written as the engine reads them: an IPv4 address in four
// decimal parts or an IPv6 address (no zone), "/", and a prefix length that
// fits the address (0 to 32 or 0 to 128, digits only, no leading zero).

// Whether the text is such a network ("10.0.0.0/8", "2001:db8::/32").
bool isIpPrefix(const QString& text);

// An address with or without its prefix length; a bare address gets the
// full length ("10.8.0.2" → "10.8.0.2/32", "fd00::2" → "fd00::2/128"). None
// when the text is neither.
std::optional<QString> withPrefixLength(const QString& text);

} // namespace orbvane
