/*
 * Turns the relay's ICE server list into the address strings webrtcbin accepts. Each URL is split
 * into scheme, host with port, and query, checked against narrow character sets, and then rebuilt
 * from those parts together with the entry's credentials. A URL that fails a check is skipped by
 * itself, and the rest of the list is still used. The functions keep no state, so the same list
 * gives the same result on each call.
 */
#include "core/p2p/ice_server_uris.h"

#include <QHostAddress>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>

namespace orbvane {
namespace {

struct ParsedUrl {
    QString scheme;
    QString hostPort;
    QString query;
};

// What may stand for a host in a webrtcbin address: a host name (letters,
// digits, "-" and "."), an IPv4 address, or an IPv6 address in brackets.
// Anything else ("#", "/", "@", blanks) could change what the address says.
bool isPlainHost(const QString& host)
{
    if (host.startsWith('[') && host.endsWith(']')) {
        const QString inner = host.mid(1, host.size() - 2);
        return !inner.isEmpty() && std::all_of(inner.begin(), inner.end(), [](QChar c) {
            return (c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f') || c == u':' || c == u'.') &&
                   c.unicode() < 128;
        }) && QHostAddress(inner).protocol() == QAbstractSocket::IPv6Protocol;
    }
    return !host.isEmpty() && !host.startsWith('-') && !host.startsWith('.') &&
           std::all_of(host.begin(), host.end(),
                       [](QChar c) { return c.unicode() < 128 && (c.isLetterOrNumber() || c == u'-' || c == u'.'); });
}

// A query as the relays send it ("transport=tcp"): names, values and "&".
bool isPlainQuery(const QString& query)
{
    // An empty query passes, as all_of holds for an empty range; a URL without "?" depends on
    // that.
    return std::all_of(query.begin(), query.end(), [](QChar c) {
        return c.unicode() < 128 &&
               (c.isLetterOrNumber() || c == u'=' || c == u'&' || c == u'-' || c == u'_' || c == u'.');
    });
}

// "scheme:host[:port][?query]" as the WebRTC configuration writes it (a
// "//" after the colon is tolerated); the port defaults by scheme.
std::optional<ParsedUrl> parseIceUrl(const QString& url)
{
    const qsizetype colon = url.indexOf(':');
    if (colon <= 0)
        return std::nullopt;
    ParsedUrl parsed;
    parsed.scheme = url.left(colon).toLower();
    QString rest = url.mid(colon + 1);
    if (rest.startsWith("//"))
        rest = rest.mid(2);
    if (const qsizetype mark = rest.indexOf('?'); mark >= 0) {
        parsed.query = rest.mid(mark + 1);
        rest = rest.left(mark);
    }
    const bool bracketed = rest.startsWith('[');
    // For "[2001:db8::1]:3478" the host ends just past the bracket, so the colons inside are not
    // taken for the port's. A missing "]" gives -1 + 1 = 0, which the next check refuses, while an
    // unbracketed host without a port gives -1 and is taken whole.
    const qsizetype hostEnd = bracketed ? rest.indexOf(']') + 1 : rest.indexOf(':');
    if (bracketed && hostEnd <= 0)
        return std::nullopt;
    const QString host = hostEnd < 0 ? rest : rest.left(hostEnd);
    QString port = hostEnd < 0 || hostEnd >= rest.size() ? QString() : rest.mid(hostEnd + 1);
    if (!isPlainHost(host) || !isPlainQuery(parsed.query))
        return std::nullopt;
    if (port.isEmpty())
        port = parsed.scheme == "turns" ? QStringLiteral("5349") : QStringLiteral("3478");
    bool numeric = false;
    const uint portNumber = port.toUInt(&numeric);
    if (!numeric || portNumber == 0 || portNumber > 65535)
        return std::nullopt;
    parsed.hostPort = host + ':' + port;
    return parsed;
}

QStringList urlsOf(const QVariant& urls)
{
    if (urls.typeId() == QMetaType::QString)
        return {urls.toString()};
    QStringList list;
    for (const QVariant& url : urls.toList())
        if (url.typeId() == QMetaType::QString)
            list.append(url.toString());
    return list;
}

} // namespace

IceServerUris IceServerUris::fromIceServers(const QVariantList& iceServers)
{
    IceServerUris uris;
    for (const QVariant& item : iceServers) {
        const QVariantMap server = item.toMap();
        const QString user = server.value("username").toString();
        const QString password = server.value("credential").toString();
        for (const QString& url : urlsOf(server.value("urls"))) {
            const auto parsed = parseIceUrl(url.trimmed());
            if (!parsed)
                continue;
            if (parsed->scheme == "stun") {
                if (uris.stunServer.isEmpty())
                    uris.stunServer = "stun://" + parsed->hostPort;
                continue;
            }
            if ((parsed->scheme != "turn" && parsed->scheme != "turns") || user.isEmpty() || password.isEmpty())
                continue;
            // Encoding keeps a ":" or "@" inside the credentials from being read as a separator:
            // user "a:b" becomes "a%3Ab". The encoded bytes are plain ASCII, so fromLatin1 loses
            // nothing.
            QString uri = parsed->scheme + "://" + QString::fromLatin1(QUrl::toPercentEncoding(user)) + ':' +
                          QString::fromLatin1(QUrl::toPercentEncoding(password)) + '@' + parsed->hostPort;
            if (!parsed->query.isEmpty())
                uri += '?' + parsed->query;
            uris.turnServers.append(uri);
        }
    }
    return uris;
}

} // namespace orbvane
