#include "core/vpn/share_uri.h"

#include "core/vpn/link_text.h"
#include "core/vpn/server_import_error.h"

#include <QUrl>

#include <algorithm>

namespace orbvane {

namespace {
bool isAscii(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// The authority of the link as written: from "://" to the path, query or
// fragment.
QString authorityAsWritten(const QString& text)
{
    auto authority = text.mid(text.indexOf(QLatin1String("://")) + 3);
    for (const auto stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')})
        if (const auto at = authority.indexOf(stop); at >= 0)
            authority.truncate(at);
    return authority;
}

// Whether the host (and port) part of the link is written in ASCII only.
bool hostWrittenInAscii(const QString& authority)
{
    return isAscii(authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1));
}

// The user information exactly as the link writes it. QUrl normalises it
// even in its fully encoded form ("%2D" comes back as "-"), and a VLESS
// uuid must reach the server as it was given.
QString userInfoAsWritten(const QString& authority)
{
    const auto at = authority.indexOf(QLatin1Char('@'));
    return at < 0 ? QString() : authority.left(at);
}

QString formDecode(QString text)
{
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return percentDecode(text);
}
} // namespace

ShareUri ShareUri::parse(const QString& text)
{
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        throw ServerImportError(ServerImportFailure::badLink, {url.errorString().section(QLatin1Char(';'), 0, 0)});
    const auto authority = authorityAsWritten(text);
    ShareUri uri;
    uri.userInfo = userInfoAsWritten(authority);
    // QUrl shows an internationalised name in Unicode; one written in its
    // "xn--" form stays so, as that is the name the engine can resolve.
    uri.host = url.host(QUrl::FullyDecoded).toLower();
    if (!isAscii(uri.host) && hostWrittenInAscii(authority))
        uri.host = url.host(QUrl::EncodeUnicode).toLower();
    uri.port = url.port(0);
    uri.fragment = percentDecode(url.fragment(QUrl::FullyEncoded));
    const auto query = url.query(QUrl::FullyEncoded);
    for (const auto& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const auto eq = pair.indexOf(QLatin1Char('='));
        if (eq == 0)
            continue;
        if (eq < 0)
            uri._query.insert(formDecode(pair), QString());
        else
            uri._query.insert(formDecode(pair.left(eq)), formDecode(pair.mid(eq + 1)));
    }
    return uri;
}

std::optional<QString> ShareUri::query(const QString& key) const
{
    const auto it = _query.constFind(key);
    if (it == _query.cend())
        return std::nullopt;
    return *it;
}

QString ShareUri::query(const QString& key, const QString& absent) const
{
    return query(key).value_or(absent);
}

std::optional<QString> ShareUri::queryEither(const QString& key, const QString& fallbackKey) const
{
    if (auto value = query(key))
        return value;
    return query(fallbackKey);
}

QString ShareUri::displayName() const
{
    return fragment.isEmpty() ? host + QLatin1Char(':') + QString::number(port) : fragment;
}

} // namespace orbvane
