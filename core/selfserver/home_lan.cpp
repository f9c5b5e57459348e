/*
 * Judges IPv4 texts for the own server: which addresses are private, which /24 the home LAN has,
 * and whether a given subnet or probe target is acceptable. The two validators check the form by
 * pattern first and the numbers after, so toInt() there only sees short runs of digits.
 */
#include "core/selfserver/home_lan.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace orbvane {
namespace {

// The -1 for a part that is no number lies in none of the ranges isPrivateOrCgnat() compares with,
// so such a text is simply not private.
int partOrMinusOne(const QString& part)
{
    bool ok = false;
    const int value = part.toInt(&ok);
    return ok ? value : -1;
}

bool isDottedIpv4(const QString& text)
{
    static const QRegularExpression dotted(QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    if (!dotted.match(text).hasMatch())
        return false;
    for (const QString& part : text.split(QLatin1Char('.')))
        if (part.toInt() > 255)
            return false;
    return true;
}

} // namespace

bool isPrivateOrCgnat(const QString& address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    const int first = partOrMinusOne(parts[0]);
    const int second = partOrMinusOne(parts[1]);
    return first == 10 || first == 127 || (first == 192 && second == 168) ||
           (first == 172 && second >= 16 && second <= 31) || (first == 100 && second >= 64 && second <= 127) ||
           (first == 169 && second == 254);
}

std::optional<QString> detectHomeLanSubnet(const LanInterfaceList& interfaces)
{
    for (const LanInterface& lan : interfaces) {
        if (isTunnelInterfaceName(lan.name))
            continue;
        for (const QString& address : lan.addresses) {
            // An IPv6 text such as "fd00::1" has no dots, gives one part and is passed over.
            const QStringList parts = address.split(QLatin1Char('.'));
            if (parts.size() == 4 && isPrivateOrCgnat(address))
                return parts.mid(0, 3).join(QLatin1Char('.')) + QStringLiteral(".0/24");
        }
    }
    return std::nullopt;
}

bool isHomeLanCidr(const QString& text)
{
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0 || !isDottedIpv4(text.left(slash)))
        return false;
    static const QRegularExpression length(QStringLiteral("^\\d{1,2}$"));
    const QString lengthText = text.mid(slash + 1);
    if (!length.match(lengthText).hasMatch() || lengthText.toInt() > 32)
        return false;
    const QHostAddress network(text.left(slash));
    const int prefix = lengthText.toInt();
    static const std::pair<const char*, int> privateRanges[] = {
        {"10.0.0.0", 8}, {"172.16.0.0", 12}, {"192.168.0.0", 16}};
    for (const auto& [base, baseLength] : privateRanges)
        if (prefix >= baseLength && network.isInSubnet(QHostAddress(QString::fromLatin1(base)), baseLength))
            return true;
    return false;
}

bool isLanProbeTarget(const QString& text)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0 || !isDottedIpv4(text.left(colon)))
        return false;
    static const QRegularExpression digits(QStringLiteral("^\\d{1,5}$"));
    const QString port = text.mid(colon + 1);
    // Five digits can spell up to 99999, hence the range test after the pattern; "0" and "70000"
    // both fail it.
    return digits.match(port).hasMatch() && port.toInt() >= 1 && port.toInt() <= 65535;
}

} // namespace orbvane
