/*
 * Small, stateless text helpers for reading links and configuration text. Those that decode Base64
 * throw ServerImportError on bad input, while the optional-value helpers answer with no value and
 * leave the decision to the caller. Blanks around a value are trimmed before it is judged.
 */
#include "core/vpn/link_text.h"

#include "core/vpn/server_import_error.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QUrl>
#include <QUuid>

namespace orbvane {

QString decodeLinkBase64(const QString& text)
{
    QString standard = text;
    standard.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    standard = standard.trimmed();
    // Six characters get two "=" to reach eight. A length of 4n + 1 gets three, which the strict
    // decode rejects, as no Base64 text has that length.
    while (standard.size() % 4 != 0)
        standard.append(QLatin1Char('='));
    const auto decoded = QByteArray::fromBase64Encoding(standard.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 maps anything outside Latin-1 to "?", which the strict decode
    // then rejects.
    if (!decoded)
        throw ServerImportError(ServerImportFailure::badBase64);
    // Stateless makes a character cut off at the very end count as an error; otherwise the decoder
    // would hold its bytes back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = utf8.decode(*decoded);
    if (utf8.hasError())
        throw ServerImportError(ServerImportFailure::badUtf8InBase64);
    return result;
}

QStringList splitCsv(const std::optional<QString>& text, const QStringList& absent)
{
    if (!text || text->isEmpty())
        return absent;
    QStringList items;
    for (const auto& part : text->split(QLatin1Char(','))) {
        const auto item = part.trimmed();
        if (!item.isEmpty())
            items.push_back(item);
    }
    return items;
}

std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const auto trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

bool isDecimalInteger(const QString& text)
{
    const auto trimmed = text.trimmed();
    qsizetype i = 0;
    if (i < trimmed.size() && (trimmed[i] == QLatin1Char('+') || trimmed[i] == QLatin1Char('-')))
        ++i;
    // Nothing left after the optional sign: "", "  " and "-" all end here.
    if (i == trimmed.size())
        return false;
    // Comparing with "0" and "9" keeps out the digits of other scripts, which QChar::isDigit would
    // accept.
    for (qsizetype j = i; j < trimmed.size(); ++j)
        if (trimmed[j] < QLatin1Char('0') || trimmed[j] > QLatin1Char('9'))
            return false;
    return true;
}

std::optional<int> parseDecimalInt(const QString& text)
{
    // With the form checked first, the conversion below can fail only on range: "2147483648" is
    // one above the largest int and gives no value.
    if (!isDecimalInteger(text))
        return std::nullopt;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

bool isUsablePort(int port)
{
    return port >= 1 && port <= 65535;
}

QString percentDecode(const QString& text)
{
    // Going through UTF-8 keeps letters that stand unescaped in the text, so "é%20" decodes to "é"
    // and a blank.
    return QUrl::fromPercentEncoding(text.toUtf8());
}

QString newServerId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace orbvane
