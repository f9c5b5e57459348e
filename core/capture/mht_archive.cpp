/*
 * Builds a web archive as one MIME text: headers, the HTML, then a base64 part for each image.
 * imageUrlsOf lists the addresses of the images a page shows; write takes the parts with their
 * bytes already filled in and does no loading itself. Before anything is put together, write asks
 * boundaryFor for a separator that occurs in none of the content.
 */
#include "core/capture/mht_archive.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

namespace orbvane {
namespace {

void addImageUrl(QStringList& urls, const QString& found, const std::optional<QUrl>& base)
{
    const QString trimmed = found.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return;
    QUrl url(trimmed);
    // Without a base a relative address keeps an empty scheme and is dropped by the check below.
    if (base)
        url = base->resolved(url);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return;
    // Repeats are compared in the fully encoded form, so a space and "%20" in a path count as the
    // same address.
    const QString text = url.toString(QUrl::FullyEncoded);
    if (!urls.contains(text))
        urls.append(text);
}

bool boundaryIn(const QString& text, const QString& boundary)
{
    return text.contains(boundary);
}

} // namespace

QStringList MhtArchive::imageUrlsOf(const QString& html, const std::optional<QString>& sourceUrl)
{
    std::optional<QUrl> base;
    if (sourceUrl && !sourceUrl->isEmpty()) {
        const QUrl parsed(*sourceUrl);
        // An unusable page address is treated like none: absolute image addresses are still found.
        if (parsed.isValid())
            base = parsed;
    }
    static const QRegularExpression img(QStringLiteral("<img\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    // The equals sign must follow "src" directly or after blanks, so "srcset" is not taken for it.
    // Both patterns want a quoted value.
    static const QRegularExpression src(QStringLiteral("\\bsrc\\s*=\\s*[\"']([^\"']+)[\"']"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression srcset(QStringLiteral("\\bsrcset\\s*=\\s*[\"']([^\"']+)[\"']"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList urls;
    for (auto tags = img.globalMatch(html); tags.hasNext();) {
        const QString tag = tags.next().captured(0);
        if (const QRegularExpressionMatch m = src.match(tag); m.hasMatch())
            addImageUrl(urls, m.captured(1), base);
        if (const QRegularExpressionMatch m = srcset.match(tag); m.hasMatch()) {
            // From "a.png 1x, b.png 2x" the first candidate is "a.png 1x", and its first word
            // "a.png" is the address. For a blank candidate value(0) gives an empty string, which
            // addImageUrl ignores.
            const QString first = m.captured(1).split(QLatin1Char(',')).first().trimmed();
            addImageUrl(urls, first.split(blanks, Qt::SkipEmptyParts).value(0), base);
        }
    }
    return urls;
}

QString MhtArchive::base64Lines(const QByteArray& bytes)
{
    const QString encoded = QString::fromLatin1(bytes.toBase64());
    QStringList lines;
    // 100 bytes make 136 base64 characters, so one line of 76 and one of 60. Empty input gives an
    // empty string.
    for (qsizetype at = 0; at < encoded.size(); at += kBase64Line)
        lines.append(encoded.mid(at, kBase64Line));
    return lines.join(QLatin1Char('\n'));
}

QString MhtArchive::boundaryFor(const QString& html, const QList<MhtPart>& parts,
                                const std::optional<QString>& sourceUrl)
{
    // A boundary found inside the content could be read as the end of a part and cut the page or
    // an image short. Image bytes are searched as they are, before base64.
    const auto taken = [&](const QString& boundary) {
        if (boundaryIn(html, boundary) || (sourceUrl && boundaryIn(*sourceUrl, boundary)))
            return true;
        for (const MhtPart& part : parts) {
            if (boundaryIn(part.url, boundary) || boundaryIn(part.mime, boundary) ||
                part.bytes.contains(boundary.toLatin1()))
                return true;
        }
        return false;
    };
    QString boundary = kBoundary;
    // Each try adds 64 random bits as 16 hex digits, padded with zeros on the left, and is tested
    // again like the first.
    while (taken(boundary))
        boundary = kBoundary + QLatin1Char('_') +
                   QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
    return boundary;
}

QByteArray MhtArchive::write(const QString& html, const std::optional<QString>& sourceUrl, const QList<MhtPart>& parts)
{
    const QString boundary = boundaryFor(html, parts, sourceUrl);
    const QString separator = QStringLiteral("--") + boundary;
    QString out;
    out += QStringLiteral("From: <Saved by Halvora Connect>\n");
    out += QStringLiteral("Subject: Saved page\n");
    out += QStringLiteral("MIME-Version: 1.0\n");
    out += QStringLiteral("Content-Type: multipart/related; boundary=\"") + boundary + QStringLiteral("\"\n");
    // The empty line ends the headers; without it the first separator would be read as one more
    // header.
    out += QLatin1Char('\n');
    out += separator + QLatin1Char('\n');
    out += QStringLiteral("Content-Type: text/html; charset=\"utf-8\"\n");
    // The HTML goes in unencoded, which is why the boundary must not occur in it.
    out += QStringLiteral("Content-Transfer-Encoding: 8bit\n");
    if (sourceUrl && !sourceUrl->isEmpty())
        out += QStringLiteral("Content-Location: ") + *sourceUrl + QLatin1Char('\n');
    out += QLatin1Char('\n');
    out += html + QLatin1Char('\n');
    for (const MhtPart& part : parts) {
        out += separator + QLatin1Char('\n');
        out += QStringLiteral("Content-Type: ") + part.mime + QLatin1Char('\n');
        out += QStringLiteral("Content-Transfer-Encoding: base64\n");
        out += QStringLiteral("Content-Location: ") + part.url + QLatin1Char('\n');
        out += QLatin1Char('\n');
        out += base64Lines(part.bytes) + QLatin1Char('\n');
    }
    // The two extra dashes mark the end of the whole archive. With no parts this line follows the
    // HTML directly.
    out += separator + QStringLiteral("--\n");
    return out.toUtf8();
}

} // namespace orbvane
