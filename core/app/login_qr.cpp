/*
 * Writes and reads the sign-in payload with one pair of encoding helpers, so that a login or
 * password holding separators survives the round trip.
 */
#include "core/app/login_qr.h"

#include <QByteArray>
#include <QUrl>

namespace orbvane {

namespace {

QString formEncoded(const QString& value)
{
    // Percent-encoding leaves "%" itself escaped, so "%20" can only stand
    // for a blank.
    return QString::fromLatin1(QUrl::toPercentEncoding(value).replace("%20", "+"));
}

// Plus signs become blanks before the escapes are decoded, so an escaped plus stays a plus:
// "a+b%2Bc" gives "a b+c".
QString formDecoded(QByteArray value)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value.replace('+', ' ')));
}

} // namespace

QString buildLoginQrPayload(const QString& login, const QString& password)
{
    QString payload = QStringLiteral("orbvane://login?u=") + formEncoded(login);
    if (!password.isEmpty())
        payload += QStringLiteral("&p=") + formEncoded(password);
    return payload;
}

std::optional<LoginQrCredentials> parseLoginQr(const QString& scanned)
{
    const QUrl url(scanned.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("orbvane") ||
        url.host().toLower() != QLatin1String("login"))
        return std::nullopt;
    LoginQrCredentials credentials;
    // The query is kept encoded until it has been split. A password "a&b" is still "a%26b" here;
    // decoded earlier, it would break into two pairs.
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray& pair : query.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        // A pair without "=" is all name and has an empty value.
        const QByteArray name = formDecoded(pair.left(equals < 0 ? pair.size() : equals)).toUtf8();
        const QString value = equals < 0 ? QString() : formDecoded(pair.mid(equals + 1));
        // A name given twice: the last one counts.
        if (name == "u")
            credentials.login = value;
        else if (name == "p")
            credentials.password = value;
    }
    // Covers a missing "u" as well as an empty one.
    if (credentials.login.isEmpty())
        return std::nullopt;
    return credentials;
}

} // namespace orbvane
