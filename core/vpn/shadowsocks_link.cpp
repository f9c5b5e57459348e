/*
 * Takes a link apart from the outside in: name, query, user part and host part, then method,
 * password, address and port. The server is filled in only after every check has passed, so a bad
 * link throws and leaves nothing half built.
 */
#include "core/vpn/shadowsocks_link.h"

#include "core/vpn/link_text.h"
#include "core/vpn/server_import_error.h"

namespace orbvane {

namespace {

bool allDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const auto c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

ShadowsocksServer parseShadowsocksUri(const QString& link)
{
    QString rest = link.mid(int(std::char_traits<char>::length("ss://")));
    QString name;
    // The name is cut off first, so a "?" or "@" inside it is not taken for a separator.
    if (const auto hash = rest.indexOf(QLatin1Char('#')); hash >= 0) {
        name = percentDecode(rest.mid(hash + 1));
        rest.truncate(hash);
    }
    // Plugin options and any other query play no part.
    if (const auto question = rest.indexOf(QLatin1Char('?')); question >= 0)
        rest.truncate(question);

    QString userPart;
    QString hostPart;
    // The last "@" separates the host, so a plain password may contain one.
    if (const auto at = rest.lastIndexOf(QLatin1Char('@')); at >= 0) {
        userPart = rest.left(at);
        hostPart = rest.mid(at + 1);
        // Base64 has no colon in its alphabet, so a colon means the user part is already plain.
        if (!userPart.contains(QLatin1Char(':')))
            userPart = decodeLinkBase64(userPart);
    } else {
        const auto decoded = decodeLinkBase64(rest);
        const auto decodedAt = decoded.lastIndexOf(QLatin1Char('@'));
        if (decodedAt < 0)
            throw ServerImportError(ServerImportFailure::shadowsocksNoAt);
        userPart = decoded.left(decodedAt);
        hostPart = decoded.mid(decodedAt + 1);
    }

    // The first colon ends the method, so later ones stay in the password: "m:a:b" gives "m" and
    // "a:b".
    const auto colon = userPart.indexOf(QLatin1Char(':'));
    if (colon < 0)
        throw ServerImportError(ServerImportFailure::shadowsocksNoMethodPassword);

    // The last colon starts the port, so "[::1]:8388" splits into "[::1]" and "8388".
    const auto portColon = hostPart.lastIndexOf(QLatin1Char(':'));
    QString address = portColon < 0 ? QString() : hostPart.left(portColon);
    const QString portText = portColon < 0 ? QString() : hostPart.mid(portColon + 1);
    // The engine takes a bare IPv6 address, as the URI-shaped links give it.
    if (address.size() > 2 && address.startsWith(QLatin1Char('[')) && address.endsWith(QLatin1Char(']')))
        address = address.mid(1, address.size() - 2);
    int port = 0;
    if (!portText.isEmpty()) {
        // The digit check turns away signs and blanks, such as "+443".
        const auto parsed = allDigits(portText) ? parseDecimalInt(portText) : std::nullopt;
        if (!parsed)
            throw ServerImportError(ServerImportFailure::shadowsocksPortNotNumber);
        port = *parsed;
    }
    // A port that is absent and one written as "0" both end here, not in the range error.
    if (address.isEmpty() || port == 0)
        throw ServerImportError(ServerImportFailure::shadowsocksNoAddress);
    if (!isUsablePort(port))
        throw ServerImportError(ServerImportFailure::shadowsocksPortOutOfRange);

    ShadowsocksServer server;
    server.id = newServerId();
    server.name = name.isEmpty() ? address + QLatin1Char(':') + QString::number(port) : name;
    server.address = address;
    server.port = port;
    server.method = userPart.left(colon);
    server.password = userPart.mid(colon + 1);
    return server;
}

} // namespace orbvane
