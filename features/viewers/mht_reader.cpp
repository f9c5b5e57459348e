/*
 * Unpacks a MIME web archive held as text into one HTML page and the pictures it refers to.
 * readMhtArchive reads the top headers for the boundary, has partsOf cut the text into parts,
 * picks the root page and gives each image part a made-up name. Quoted references in the decoded
 * page are then replaced by those names, and only pictures that were referred to are returned.
 * Parts are kept as offsets into the text, so bodies are copied only when decoded. Text that does
 * not have this form comes back unchanged.
 */
#include "features/viewers/mht_reader.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>

namespace orbvane {
namespace {

// Followed by the part's index, as in "mht-part:2". The same name goes into the HTML and beside
// the picture's bytes, which ties the two together.
const QString kMhtPartPrefix = QStringLiteral("mht-part:");

struct MhtHeaders {
    // Lower-cased, as it is compared with fixed names; empty when the part gives none.
    QString encoding;
    // The whole value as written, and its media type alone, lower-cased.
    QString contentType;
    QString mediaType;
    QString location;
    // Without angle brackets, so that it can be compared with the "start" parameter and joined to
    // "cid:".
    QString contentId;
};

// One part: its headers, and where its body begins and ends in the text.
struct MhtBodyPart {
    MhtHeaders headers;
    qsizetype body = 0;
    // Where the next delimiter line starts, so the line break before that line still counts as
    // body.
    qsizetype end = 0;
};

struct MhtLine {
    // A view into the text passed to mhtLineAt, valid only as long as that text is.
    QStringView content;
    qsizetype next = 0;
};

// The line of TEXT that starts at AT, without its LF or CRLF.
MhtLine mhtLineAt(const QString& text, qsizetype at)
{
    const qsizetype feed = text.indexOf(QLatin1Char('\n'), at);
    qsizetype end = feed < 0 ? text.size() : feed;
    const qsizetype next = feed < 0 ? text.size() : feed + 1;
    // The end > at test keeps an empty line from looking at the character before its start.
    if (end > at && text.at(end - 1) == QLatin1Char('\r'))
        --end;
    return {QStringView(text).mid(at, end - at), next};
}

// The header lines from AT up to the first blank line before LIMIT (folded
// lines joined), and where the body after that blank line begins; none
// when no blank line ends them.
std::optional<std::pair<QStringList, qsizetype>> mhtHeaderBlock(const QString& text, qsizetype at, qsizetype limit)
{
    QStringList lines;
    while (at < limit) {
        const MhtLine line = mhtLineAt(text, at);
        // The minimum keeps the body from starting after its end, which would give it a negative
        // length.
        if (line.content.isEmpty())
            return std::pair{lines, std::min(line.next, limit)};
        const QChar first = line.content.front();
        // A folded line needs a line before it to join. "Content-Type: multipart/related;"
        // followed by an indented boundary="b1" becomes one line with a single space between.
        if (!lines.isEmpty() && (first == QLatin1Char(' ') || first == QLatin1Char('\t')))
            lines.last() += QLatin1Char(' ') + line.content.trimmed().toString();
        else
            lines.append(line.content.toString());
        at = line.next;
    }
    return std::nullopt;
}

QString withoutMhtAngles(QString id)
{
    id = id.trimmed();
    // The brackets are removed only as a pair; an id with just one of them is kept as it is.
    if (id.startsWith(QLatin1Char('<')) && id.endsWith(QLatin1Char('>')))
        id = id.mid(1, id.size() - 2);
    return id;
}

MhtHeaders readHeaders(const QStringList& lines)
{
    MhtHeaders headers;
    // The first of each header counts.
    const auto take = [](QString& field, const QString& value) {
        // An empty value leaves the field open, so a later header of the same name can still fill
        // it.
        if (field.isEmpty())
            field = value;
    };
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // Skips lines with no colon and lines with nothing before it.
        if (colon <= 0)
            continue;
        const QString name = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        if (name == QLatin1String("content-transfer-encoding"))
            take(headers.encoding, value.toLower());
        else if (name == QLatin1String("content-type"))
            take(headers.contentType, value);
        else if (name == QLatin1String("content-location"))
            take(headers.location, value);
        else if (name == QLatin1String("content-id"))
            take(headers.contentId, withoutMhtAngles(value));
    }
    // "Text/HTML; charset=utf-8" gives "text/html".
    headers.mediaType = headers.contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return headers;
}

// A parameter of a Content-Type value ("boundary", "start"), quoted or not.
QString contentTypeParameter(const QString& contentType, const QString& name)
{
    // The name must stand at the start or after a semicolon and be followed by "=", so "start"
    // does not match "start-info=". Case is ignored in the name only; the value keeps its case,
    // which a boundary needs.
    const QRegularExpression re(QStringLiteral("(?:^|;)\\s*") + QRegularExpression::escape(name) +
                                    QStringLiteral("\\s*=\\s*(?:\"([^\"]*)\"|([^;\\s]*))"),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = re.match(contentType);
    if (!match.hasMatch())
        return {};
    // Group 1 is the quoted form and group 2 the bare one. An empty quoted value leaves both
    // empty, the same answer as a missing parameter.
    return match.capturedLength(1) > 0 ? match.captured(1) : match.captured(2);
}

struct MhtDelimiter {
    qsizetype start = 0;
    qsizetype next = 0;
    bool close = false;
};

// The next delimiter line from FROM: DELIMITER at the start of a line, then
// "--" for the closing one, then nothing but blanks.
std::optional<MhtDelimiter> nextMhtDelimiter(const QString& text, const QString& delimiter, qsizetype from)
{
    for (qsizetype at = text.indexOf(delimiter, from); at >= 0; at = text.indexOf(delimiter, at + 1)) {
        // The delimiter counts only at the start of the text or right after a line feed.
        if (at > 0 && text.at(at - 1) != QLatin1Char('\n'))
            continue;
        const MhtLine line = mhtLineAt(text, at);
        QStringView rest = line.content.mid(delimiter.size());
        const bool close = rest.startsWith(QLatin1String("--"));
        if (close)
            rest = rest.mid(2);
        // Rejects longer boundaries that begin the same way: with "--b1" as delimiter, the line
        // "--b10" leaves "0" and is passed over.
        if (!rest.trimmed().isEmpty())
            continue;
        return MhtDelimiter{at, line.next, close};
    }
    return std::nullopt;
}

QList<MhtBodyPart> partsOf(const QString& text, const QString& delimiter, qsizetype from)
{
    QList<MhtBodyPart> parts;
    std::optional<MhtDelimiter> at = nextMhtDelimiter(text, delimiter, from);
    while (at && !at->close && parts.size() < kMhtMaxParts) {
        // Each delimiter both ends one part and starts the next. A last part with no delimiter
        // after it is dropped.
        const std::optional<MhtDelimiter> next = nextMhtDelimiter(text, delimiter, at->next);
        if (!next)
            break;
        // The search for the blank line stops at the next delimiter, so headers cannot run into
        // the following part. A part without that blank line is skipped and the scan goes on.
        if (const auto block = mhtHeaderBlock(text, at->next, next->start))
            parts.append({readHeaders(block->first), block->second, next->start});
        at = next;
    }
    return parts;
}

// The page: the part START names by Content-ID, else the first HTML part.
const MhtBodyPart* mhtRootOf(const QList<MhtBodyPart>& parts, const QString& start)
{
    if (!start.isEmpty()) {
        for (const MhtBodyPart& part : parts) {
            if (part.headers.contentId == start)
                return &part;
        }
    }
    for (const MhtBodyPart& part : parts) {
        if (part.headers.mediaType == QLatin1String("text/html"))
            return &part;
    }
    return nullptr;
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
    // Invalid sequences become replacement characters instead of failing the whole page.
    return QString::fromUtf8(bytes);
}

QByteArray mhtPictureBytes(QStringView body, const QString& encoding)
{
    if (encoding == QLatin1String("base64")) {
        QByteArray compact;
        compact.reserve(body.size());
        for (const QChar ch : body) {
            if (!ch.isSpace())
                compact.append(char(ch.unicode() & 0xff));
        }
        // By default fromBase64 skips characters outside the alphabet, so a damaged picture still
        // yields bytes. Page text is decoded strictly in decodeMhtBody.
        return QByteArray::fromBase64(compact);
    }
    return decodeMhtBody(body.toString(), encoding, false).toUtf8();
}

// HTML with every quoted reference that NAMES knows ("key" or 'key')
// replaced by its picture's name; USED collects the names put in. One pass:
// a quote's partner is the next quote of its kind, which is remembered.
QString referToMhtPictures(const QString& html, const QHash<QString, QString>& names, qsizetype longest,
                           QSet<QString>& used)
{
    QString out;
    qsizetype copied = 0;
    // For double and single quotes: -2 before the first search, -1 when none of that kind is left,
    // else the position of the next one. Remembering it saves searching the rest of the page again
    // at each quote.
    qsizetype nextQuote[2] = {-2, -2};
    for (qsizetype at = 0; at < html.size(); ++at) {
        const QChar ch = html.at(at);
        const int kind = ch == QLatin1Char('"') ? 0 : ch == QLatin1Char('\'') ? 1 : -1;
        if (kind < 0)
            continue;
        if (nextQuote[kind] != -1 && nextQuote[kind] <= at)
            nextQuote[kind] = html.indexOf(ch, at + 1);
        const qsizetype close = nextQuote[kind];
        // A reference longer than the longest key cannot match, so it is passed over before its
        // text is copied for the lookup.
        if (close < 0 || close - at - 1 > longest || close - at - 1 == 0)
            continue;
        const auto found = names.constFind(html.mid(at + 1, close - at - 1));
        // Moves on by one character only, so quotes inside this pair and the closing quote itself
        // are tried as openers in turn.
        if (found == names.constEnd())
            continue;
        // Copies up to and including the opening quote. In <img src="a.png"> the quotes are at 9
        // and 15: ten characters are copied, the name follows, and copying resumes at 15 with the
        // closing quote.
        out += QStringView(html).mid(copied, at + 1 - copied);
        out += found.value();
        used.insert(found.value());
        copied = close;
        at = close;
    }
    // A closing quote is never at position 0, so 0 means that nothing was replaced.
    if (copied == 0)
        return html;
    out += QStringView(html).mid(copied);
    return out;
}

} // namespace

QString decodeQuotedPrintable(const QString& text)
{
    static const QRegularExpression softBreak(QStringLiteral("=\\r?\\n"));
    QString joined = text;
    // Soft line breaks go first, since one may fall between the escapes of a single character.
    joined.remove(softBreak);
    // The bytes are gathered before decoding because one character can span several escapes:
    // "caf=C3=A9" gives five bytes and then "café".
    QByteArray bytes;
    bytes.reserve(joined.size());
    for (qsizetype i = 0; i < joined.size(); ++i) {
        const QChar ch = joined.at(i);
        // Both digits must lie inside the text. An "=" without two hex digits after it is kept as
        // it stands.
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
        // Base64 that is not text is handed back still encoded, as its bytes may not form a
        // string.
        if (!asText)
            return body;
        QString compact = body;
        // Strict decoding rejects line breaks, so white space has to be removed first.
        compact.remove(QRegularExpression(QStringLiteral("\\s")));
        // Any other bad character aborts the decoding, and the body is then shown as written
        // instead of as a garbled page.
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

HtmlDocSource readMhtArchive(const QString& text)
{
    const HtmlDocSource unchanged{text, {}};
    const auto top = mhtHeaderBlock(text, 0, text.size());
    if (!top)
        return unchanged;
    const MhtHeaders archive = readHeaders(top->first);
    const QString boundary = contentTypeParameter(archive.contentType, QStringLiteral("boundary"));
    if (boundary.isEmpty())
        return unchanged;
    // The parts are searched for only after the archive's own headers, and each delimiter line is
    // the boundary with "--" before it.
    const QList<MhtBodyPart> parts = partsOf(text, QStringLiteral("--") + boundary, top->second);
    const MhtBodyPart* root =
        mhtRootOf(parts, withoutMhtAngles(contentTypeParameter(archive.contentType, QStringLiteral("start"))));
    if (!root)
        return unchanged;

    // Maps what the page may write in quotes, a part's location or "cid:" and its id, to the
    // picture's name. The match is exact, and a later part with the same key replaces the earlier
    // one.
    QHash<QString, QString> names;
    QList<std::pair<QString, QByteArray>> pictures;
    qsizetype longest = 0;
    const auto refer = [&](const QString& key, const QString& name) {
        names.insert(key, name);
        longest = std::max(longest, key.size());
    };
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const MhtBodyPart& part = parts.at(i);
        if (!part.headers.mediaType.startsWith(QLatin1String("image/")))
            continue;
        // The index counts all parts, not just images, so the name is unique within the archive.
        const QString name = kMhtPartPrefix + QString::number(i);
        pictures.append(
            {name, mhtPictureBytes(QStringView(text).mid(part.body, part.end - part.body), part.headers.encoding)});
        if (!part.headers.location.isEmpty())
            refer(part.headers.location, name);
        if (!part.headers.contentId.isEmpty())
            refer(QStringLiteral("cid:") + part.headers.contentId, name);
    }
    const QString body = text.mid(root->body, root->end - root->body);
    QSet<QString> used;
    HtmlDocSource page;
    page.html = referToMhtPictures(decodeMhtBody(body, root->headers.encoding, true), names, longest, used);
    // Pictures whose names were not put into the page are left out; the others keep their order in
    // the archive.
    for (auto& picture : pictures) {
        if (used.contains(picture.first))
            page.pictures.append(std::move(picture));
    }
    return page;
}

QString extractHtmlFromMht(const QString& text)
{
    // For callers that want no pictures. The HTML still carries the "mht-part:" names where
    // references were replaced.
    return readMhtArchive(text).html;
}

} // namespace orbvane
