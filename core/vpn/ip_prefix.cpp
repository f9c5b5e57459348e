#include "core/vpn/ip_prefix.h"

#include <arpa/inet.h>

namespace orbvane {

namespace {

// The longest prefix the address allows: 32, 128, or 0 when it is no address.
int addressBits(const QString& address)
{
    // toLatin1 turns anything outside Latin-1 into "?", which no address
    // holds; a NUL would end the text early for inet_pton.
    const auto bytes = address.toLatin1();
    if (bytes.contains('\0'))
        return 0;
    unsigned char buffer[16];
    if (inet_pton(AF_INET, bytes.constData(), buffer) == 1)
        return 32;
    if (inet_pton(AF_INET6, bytes.constData(), buffer) == 1)
        return 128;
    return 0;
}

std::optional<int> prefixLength(const QString& text)
{
    if (text.isEmpty() || text.size() > 3 || (text.size() > 1 && text.front() == QLatin1Char('0')))
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

bool isIpPrefix(const QString& text)
{
    const auto slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    const int bits = addressBits(text.left(slash));
    const auto length = prefixLength(text.mid(slash + 1));
    return bits > 0 && length && *length <= bits;
}

std::optional<QString> withPrefixLength(const QString& text)
{
    if (text.contains(QLatin1Char('/')))
        return isIpPrefix(text) ? std::optional<QString>(text) : std::nullopt;
    const int bits = addressBits(text);
    if (bits == 0)
        return std::nullopt;
    return text + QLatin1Char('/') + QString::number(bits);
}

} // namespace orbvane
