#include "features/router/deep_link.h"

#include <QUrlQuery>

namespace orbvane {
namespace {

// The query parameter "token" decoded as a form field ("+" is a blank), or
// empty when there is none.
QString tokenOf(const QUrl& link)
{
    QString encoded =
        QUrlQuery(link.query(QUrl::FullyEncoded)).queryItemValue(QStringLiteral("token"), QUrl::FullyEncoded);
    encoded.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(encoded.toUtf8());
}

// Everything but letters, digits and - _ . ! ~ * ' ( ) is escaped, as a URI
// component.
QString encodeComponent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!~*'()"));
}

bool names(const QUrl& link, QLatin1String word)
{
    return link.host() == word || link.path().contains(word);
}

} // namespace

std::optional<QString> deepLinkLocation(const QUrl& link)
{
    if (!link.isValid() || link.isEmpty())
        return std::nullopt;
    const QString token = encodeComponent(tokenOf(link));
    // "reset" goes first: a reset path that also names "confirm-email"
    // still resets.
    if (names(link, QLatin1String("reset")))
        return QStringLiteral("/reset-password?token=") + token;
    if (names(link, QLatin1String("confirm-email")))
        return QStringLiteral("/confirm-login?token=") + token;
    if (names(link, QLatin1String("confirm-contact")))
        return QStringLiteral("/confirm-contact?token=") + token;
    return std::nullopt;
}

} // namespace orbvane
