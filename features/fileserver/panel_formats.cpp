/*
 * Converts between stored or typed values and what the file-server panels show or use. The
 * functions keep no changing state and can be called in any order. Input they do not accept gives
 * a fallback, an unchanged string or an empty optional.
 */
#include "features/fileserver/panel_formats.h"

#include "core/fileserver/file_server_paths.h"

#include <QUrl>

#include <algorithm>

namespace orbvane::panels {

QString trashSizeText(qint64 bytes)
{
    if (bytes < 1)
        return QStringLiteral("0");
    static const std::array<QString, 4> units{QStringLiteral("Б"), QStringLiteral("КБ"), QStringLiteral("МБ"),
                                              QStringLiteral("ГБ")};
    auto value = double(bytes);
    std::size_t unit = 0;
    // Stops at the last unit, so 5 × 1024^4 bytes read "5120 ГБ".
    while (value >= 1024 && unit < units.size() - 1) {
        value /= 1024;
        ++unit;
    }
    // Examples: 500 gives "500 Б", 1536 gives "1.5 КБ" and 20480 gives "20 КБ". The choice is made
    // before rounding, so 10200 (9.96 КБ) reads "10.0 КБ".
    const int decimals = value < 10 && unit > 0 ? 1 : 0;
    return QString::number(value, 'f', decimals) + QLatin1Char(' ') + units.at(unit);
}

int shownRetentionDays(int stored)
{
    const bool known = std::find(kRetentionChoices.begin(), kRetentionChoices.end(), stored) != kRetentionChoices.end();
    return known ? stored : kDefaultRetentionDays;
}

int autoOffValue(int stored)
{
    const bool known = std::find(kAutoOffChoices.begin(), kAutoOffChoices.end(), stored) != kAutoOffChoices.end();
    return known ? stored : 0;
}

QString credentialedUrl(const QString& url, const QString& user, const QString& password)
{
    static const QString separator = QStringLiteral("://");
    const qsizetype at = url.indexOf(separator);
    if (at < 0)
        return url;
    // encodeURIComponent's set: letters, digits and -_.!~*'() stay.
    const auto encode = [](const QString& text) {
        // Encoding keeps a ":" or "@" in the user name or password from being read as a delimiter:
        // "a@b" becomes "a%40b". The result is plain ASCII, so Latin-1 is enough.
        return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
    };
    return url.left(at + separator.size()) + encode(user) + QLatin1Char(':') + encode(password) + QLatin1Char('@') +
           url.mid(at + separator.size());
}

QString generatePassword()
{
    return fileserver::randomText(QString::fromUtf16(kPasswordAlphabet), kGeneratedPasswordLength);
}

std::optional<int> portFromText(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok, 10);
    // toInt() also fails on empty text and on numbers too large for an int. " 8080 " gives 8080,
    // while "0" and "65536" give none.
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace orbvane::panels
