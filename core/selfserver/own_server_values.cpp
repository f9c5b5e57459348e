/*
 * Decides by pattern and range whether a text may pass as an address, a host name, a UUID or a
 * single line. The address checks build on each other: addressLiteral() tells IPv4 from IPv6 and
 * returns the form to keep, publicAddressLiteral() parses that result again and tests its range,
 * and isHostNameOrAddress() tries it before the host name rules. The functions share no state, and
 * a refusal is a false or an empty optional, not an exception.
 */
#include "core/selfserver/own_server_values.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace orbvane {
namespace {

bool isLineBreakOrControl(QChar c)
{
    const char16_t code = c.unicode();
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029;
}

bool isDottedQuad(const QString& text)
{
    // Four decimal parts without leading zeros: inet_aton would read
    // "010" as octal and "1.2" as 1.0.0.2.
    static const QRegularExpression dotted(
        QStringLiteral("^(25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)(\\.(25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)){3}$"));
    return dotted.match(text).hasMatch();
}

bool isIpv6Text(const QString& text)
{
    static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    return text.contains(QLatin1Char(':')) && ipv6.match(text).hasMatch();
}

bool isPublicIpv4(quint32 address)
{
    // Networks are in host byte order with their host bits zero, as the comparison below needs.
    const struct {
        quint32 network;
        int prefix;
    } reserved[] = {
        {0x00000000, 8},  // "this network", 0.0.0.0
        {0x0A000000, 8},  // private
        {0x64400000, 10}, // shared address space (carrier NAT)
        {0x7F000000, 8},  // loopback
        {0xA9FE0000, 16}, // link-local
        {0xAC100000, 12}, // private
        {0xC0000000, 24}, // protocol assignments
        {0xC0A80000, 16}, // private
        {0xC6120000, 15}, // benchmarking
        {0xE0000000, 4},  // multicast
        {0xF0000000, 4},  // reserved and broadcast
    };
    for (const auto& range : reserved) {
        const quint32 mask = ~quint32(0) << (32 - range.prefix);
        if ((address & mask) == range.network)
            return false;
    }
    return true;
}

bool isHostName(const QString& text)
{
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    // The length limits apply to the ASCII form, so a non-Latin name is measured in its xn--
    // spelling. A name that cannot be converted comes back empty.
    const QString ace = QString::fromLatin1(QUrl::toAce(text, QUrl::AceTransitionalProcessing));
    if (ace.isEmpty() || ace.size() > 253)
        return false;
    const QStringList labels = ace.split(QLatin1Char('.'));
    for (const QString& part : labels)
        if (!label.match(part).hasMatch())
            return false;
    // A name that ends in digits is an address that is not well formed
    // ("1.2"), never a host name.
    return !digits.match(labels.last()).hasMatch();
}

} // namespace

bool isOneLineText(const QString& text)
{
    return std::none_of(text.cbegin(), text.cend(), isLineBreakOrControl);
}

std::optional<QString> addressLiteral(const QString& text)
{
    if (isDottedQuad(text))
        return text;
    if (!isIpv6Text(text))
        return std::nullopt;
    // The pattern limits just the characters; QHostAddress decides whether the groups form an
    // address. "2001:DB8::0001" is returned as "2001:db8::1".
    const QHostAddress address(text);
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    return address.toString();
}

std::optional<QString> publicAddressLiteral(const QString& text)
{
    const std::optional<QString> literal = addressLiteral(text);
    if (!literal)
        return std::nullopt;
    const QHostAddress address(*literal);
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return isPublicIpv4(address.toIPv4Address()) ? literal : std::nullopt;
    // Global unicast is 2000::/3; everything else (unspecified, loopback,
    // IPv4-mapped, unique local, link-local, multicast) reaches no one
    // outside.
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    // 2a02:: starts with 0x2A, and 0x2A & 0xE0 is 0x20, so it passes; fe80:: gives 0xE0 and ::1
    // gives 0.
    return (bytes[0] & 0xE0) == 0x20 ? literal : std::nullopt;
}

bool isHostNameOrAddress(const QString& text)
{
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        return isIpv6Text(text.mid(1, text.size() - 2)) && addressLiteral(text.mid(1, text.size() - 2)).has_value();
    return addressLiteral(text).has_value() || (isOneLineText(text) && isHostName(text));
}

bool isUuidText(const QString& text)
{
    // Version and variant digits are not checked, so an all-zero UUID passes too.
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return uuid.match(text).hasMatch();
}

} // namespace orbvane
