#pragma once

#include <QString>

#include <optional>

namespace orbvane {

// Checks for the values the own servers write into texts other programs
// read: a device's WireGuard file (read by wg-quick, which runs what a
// line tells it to) and the share links. Such a value comes from a field,
// from the preference store or from the network, and none of them may add
// a line or a part of a link of its own.

// True when TEXT holds no control character (C0, DEL, C1) and no line or
// paragraph separator.
bool isOneLineText(const QString& text);

// A host name (dotted labels of letters, digits and hyphens, or a name
// that becomes one as punycode) or an IPv4 or IPv6 literal, the IPv6 one
// bare or in brackets. No port, path, user or zone.
bool isHostNameOrAddress(const QString& text);

// TEXT when it is an IPv4 or IPv6 literal; IPv4 only in four decimal parts,
// IPv6 without a zone. The IPv6 form is the canonical one.
std::optional<QString> addressLiteral(const QString& text);

// TEXT when it is the literal of a public unicast address, in canonical
// form: no unspecified, loopback, private, shared (carrier NAT),
// link-local, multicast or reserved IPv4 address, and only global unicast
// IPv6 (2000::/3).
std::optional<QString> publicAddressLiteral(const QString& text);

// A UUID in its 8-4-4-4-12 hexadecimal form.
bool isUuidText(const QString& text);

} // namespace orbvane
