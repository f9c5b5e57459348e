#include "features/viewers/mht_reader.h"

#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>

#include <utility>

namespace orbvane {
namespace {

struct MhtHeaders {
    QString encoding;
    QString contentType;
    QString location;
    QString contentId;
};

QString headerValue(const QString& block, const QRegularExpression& re)
{
    const QRegularExpressionMatch match = re.match(block);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

MhtHeaders readHeaders(const QString& block)
{
    static const auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption;
    static const QRegularExpression encodingRe(QStringLiteral("^content-transfer-encoding:(.*)$"), options);
    static const QRegularExpression typeRe(QStringLiteral("^content-type:(.*)$"), options);
    static const QRegularExpression locationRe(QStringLiteral("^content-location:(.*)$"), options);
    static const QRegularExpression idRe(QStringLiteral("^content-id:(.*)$"), options);
    static const QRegularExpression angleRe(QStringLiteral("^<|>$"));
    MhtHeaders headers;
    headers.encoding = headerValue(block, encodingRe).toLower();
    headers.contentType = headerValue(block, typeRe).toLower();
    headers.location = headerValue(block, locationRe);
    headers.contentId = headerValue(block, idRe);
    headers.contentId.remove(angleRe);
    return headers;
}

int hexValue(QChar ch)
{
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

QString utf8Lenient(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

// The parts between delimiter occurrences; the preamble and whatever
// follows the last delimiter are not parts.
QStringList partsOf(const QString& text, const QString& delimiter)
{
    QStringList parts;
    qsizetype at = text.indexOf(delimiter);
    while (at >= 0) {
        const qsizetype start = at + delimiter.size();
        const qsizetype next = text.indexOf(delimiter, start);
        if (next < 0)
            break;
        parts.append(text.mid(start, next - start));
        at = next;
    }
    return parts;
}

} // namespace

QString decodeQuotedPrintable(const QString& text)
{
    static const QRegularExpression softBreak(QStringLiteral("=\\r?\\n"));
    QString joined = text;
    joined.remove(softBreak);
    QByteArray bytes;
    bytes.reserve(joined.size());
    for (qsizetype i = 0; i < joined.size(); ++i) {
        const QChar ch = joined.at(i);
        if (ch == QLatin1Char('=') && i + 2 < joined.size()) {
            const int high = hexValue(joined.at(i + 1));
            const int low = hexValue(joined.at(i + 2));
            if (high >= 0 && low >= 0) {
                bytes.append(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        // Like the code unit of the character, one byte.
        bytes.append(char(ch.unicode() & 0xff));
    }
    return utf8Lenient(bytes);
}

QString decodeMhtBody(const QString& body, const QString& encoding, bool asText)
{
    if (encoding == QLatin1String("base64")) {
        if (!asText)
            return body;
        QString compact = body;
        compact.remove(QRegularExpression(QStringLiteral("\\s")));
        const auto decoded =
            QByteArray::fromBase64Encoding(compact.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return body;
        return utf8Lenient(*decoded);
    }
    if (encoding == QLatin1String("quoted-printable"))
        return decodeQuotedPrintable(body);
    return body;
}

QString extractHtmlFromMht(const QString& text)
{
    static const QRegularExpression boundaryRe(QStringLiteral("\\bboundary=\"?([^\"\\r\\n;]+)\"?"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression whiteSpace(QStringLiteral("\\s"));
    const QRegularExpressionMatch boundary = boundaryRe.match(text);
    if (!boundary.hasMatch())
        return text;
    const QString delimiter = QStringLiteral("--") + boundary.captured(1);
    if (!text.contains(delimiter))
        return text;

    std::optional<QString> html;
    QList<std::pair<QString, QString>> images;
    const auto record = [&images](const QString& key, const QString& uri) {
        for (auto& [known, value] : images) {
            if (known == key) {
                value = uri;
                return;
            }
        }
        images.append({key, uri});
    };
    for (const QString& part : partsOf(text, delimiter)) {
        qsizetype split = part.indexOf(QStringLiteral("\r\n\r\n"));
        if (split < 0)
            split = part.indexOf(QStringLiteral("\n\n"));
        if (split < 0)
            continue;
        const QString block = part.left(split);
        QString body = part.mid(split);
        qsizetype lead = 0;
        while (lead < body.size() && body.at(lead).isSpace())
            ++lead;
        body.remove(0, lead);
        const MhtHeaders headers = readHeaders(block);
        if (block.toLower().contains(QStringLiteral("text/html"))) {
            html = decodeMhtBody(body, headers.encoding, true);
            continue;
        }
        if (!headers.contentType.startsWith(QStringLiteral("image/")))
            continue;
        QString payload;
        if (headers.encoding == QLatin1String("base64")) {
            payload = body;
            payload.remove(whiteSpace);
        } else {
            payload = QString::fromLatin1(decodeMhtBody(body, headers.encoding, false).toUtf8().toBase64());
        }
        const QString uri = QStringLiteral("data:") + headers.contentType + QStringLiteral(";base64,") + payload;
        if (!headers.location.isEmpty())
            record(headers.location, uri);
        if (!headers.contentId.isEmpty())
            record(QStringLiteral("cid:") + headers.contentId, uri);
    }
    if (!html)
        return text;
    QString result = *html;
    for (const auto& [key, uri] : images) {
        result.replace(QLatin1Char('"') + key + QLatin1Char('"'), QLatin1Char('"') + uri + QLatin1Char('"'));
        result.replace(QLatin1Char('\'') + key + QLatin1Char('\''), QLatin1Char('\'') + uri + QLatin1Char('\''));
    }
    return result;
}

} // namespace orbvane
