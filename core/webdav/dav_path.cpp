/*
 * Turns request paths and header values into file-system paths, and back into hrefs and XML text.
 * safeSegments() settles ".." on the text alone, and fsPath() joins the result below
 * requestRoot(). Links are a separate matter: the two "resolvesInside" checks look at the real
 * file system and need the root as canonicalRoot() returns it.
 */
#include "core/webdav/dav_path.h"

#include "core/util/path_confinement.h"

#include <QStringDecoder>
#include <QUrl>

namespace orbvane {

QStringList DavPath::safeSegments(const QByteArray& encodedPath)
{
    // Each segment is decoded on its own, so a "%2F" inside one splits it
    // like a "/", and an encoded ".." climbs like a plain one: neither gets
    // above the request root.
    QStringList decoded;
    const auto raw = encodedPath.split('/');
    for (const auto& segment : raw) {
        if (!segment.isEmpty())
            decoded.append(QString::fromUtf8(QByteArray::fromPercentEncoding(segment)));
    }
    // Joined again before the split into components: "a%2Fb/../c" becomes "a/b/../c", where ".."
    // removes only "b", which leaves "a" and "c".
    return PathConfinement::components(decoded.join(QLatin1Char('/')));
}

QString DavPath::requestRoot(const QString& root, const QByteArray& baseHeader)
{
    if (baseHeader.trimmed().isEmpty())
        return root;
    const QByteArray decodedBytes = QByteArray::fromPercentEncoding(baseHeader.trimmed());
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString decoded = utf8(decodedBytes);
    // A value whose decoded bytes are not UTF-8 is taken as it was sent: "%FF" names a folder
    // spelled "%FF".
    if (utf8.hasError())
        decoded = QString::fromUtf8(baseHeader.trimmed());
    QStringList components;
    // Here ".." is dropped, not applied: "a/../b" gives root/a/b, so the value can only lead
    // downwards.
    for (const auto& part : decoded.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            continue;
        components.append(part);
    }
    if (components.isEmpty())
        return root;
    return root + '/' + components.join(QLatin1Char('/'));
}

// A plain join that checks nothing: the segments must already be free of "..", as safeSegments()
// leaves them.
QString DavPath::fsPath(const QString& requestRoot, const QStringList& segments)
{
    if (segments.isEmpty())
        return requestRoot;
    return requestRoot + '/' + segments.join(QLatin1Char('/'));
}

QString DavPath::href(const QString& prefix, const QStringList& segments, bool folder)
{
    QString out = prefix.endsWith(QLatin1Char('/')) ? prefix.chopped(1) : prefix;
    out += '/';
    QStringList encoded;
    encoded.reserve(segments.size());
    for (const auto& segment : segments)
        encoded.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    out += encoded.join(QLatin1Char('/'));
    // Without segments the path already ends in the "/" added above, so a second one is not added:
    // prefix "/dav/" gives "/dav/", and with the segment "a b" it gives "/dav/a%20b/".
    if (folder && !out.endsWith(QLatin1Char('/')))
        out += '/';
    return out;
}

QStringList DavPath::stripPrefix(const QStringList& segments, const QString& prefix)
{
    QStringList parts;
    for (const auto& part : prefix.split(QLatin1Char('/')))
        if (!part.isEmpty())
            parts.append(part);
    if (parts.isEmpty() || segments.size() < parts.size())
        return segments;
    // Whole components are compared: the prefix "/dav" turns "dav", "x" into "x" but leaves
    // "davx", "x" alone. On a mismatch the segments come back whole, never partly stripped.
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (segments[i] != parts[i])
            return segments;
    return segments.mid(parts.size());
}

QString DavPath::xmlEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        default:
            // An apostrophe passes unchanged, so attribute values built from this text need double
            // quotes. Control characters pass too; hasControlCharacter() finds those.
            out += c;
        }
    }
    return out;
}

bool DavPath::resolvesInside(const QString& canonicalRoot, const QString& path)
{
    return PathConfinement::resolvesInside(canonicalRoot, path);
}

bool DavPath::parentResolvesInside(const QString& canonicalRoot, const QString& path)
{
    const auto slash = path.lastIndexOf(QLatin1Char('/'));
    // Without a "/", or with only the leading one, the text before it names no folder, so the
    // answer is no.
    if (slash <= 0)
        return false;
    return PathConfinement::resolvesInside(canonicalRoot, path.left(slash));
}

QString DavPath::canonicalRoot(const QString& root)
{
    return PathConfinement::canonical(root);
}

bool DavPath::hasControlCharacter(QByteArrayView utf8Name)
{
    for (const char c : utf8Name)
        if (static_cast<unsigned char>(c) < 0x20)
            return true;
    return false;
}

bool DavPath::hasControlCharacter(const QStringList& segments)
{
    for (const QString& segment : segments)
        for (const QChar c : segment)
            if (c.unicode() < 0x20)
                return true;
    return false;
}

} // namespace orbvane
