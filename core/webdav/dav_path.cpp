#include "core/webdav/dav_path.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

namespace orbvane {
namespace {

void appendComponents(QStringList& out, const QString& decoded)
{
    const auto parts = decoded.split(QLatin1Char('/'));
    for (const auto& part : parts) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out.append(part);
    }
}

bool isInside(const QString& canonicalRoot, const QString& canonicalPath)
{
    if (canonicalRoot.isEmpty() || canonicalPath.isEmpty())
        return false;
    if (canonicalPath == canonicalRoot)
        return true;
    const QString rootWithSlash = canonicalRoot.endsWith(QLatin1Char('/')) ? canonicalRoot : canonicalRoot + '/';
    return canonicalPath.startsWith(rootWithSlash);
}

// The path with links resolved; for a path that does not exist (yet), the
// nearest existing folder resolved and the rest appended.
QString resolved(const QString& path)
{
    QString probe = QFileInfo(path).absoluteFilePath();
    QStringList missing;
    for (;;) {
        const QFileInfo info(probe);
        if (info.exists()) {
            QString out = info.canonicalFilePath();
            for (auto it = missing.crbegin(); it != missing.crend(); ++it)
                out += '/' + *it;
            return out;
        }
        // A dangling link has nothing inside the root to point at.
        if (info.isSymLink())
            return {};
        const auto slash = probe.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return {};
        missing.append(probe.mid(slash + 1));
        probe.truncate(slash);
    }
}

} // namespace

QStringList DavPath::safeSegments(const QByteArray& encodedPath)
{
    QStringList out;
    const auto raw = encodedPath.split('/');
    for (const auto& segment : raw) {
        if (segment.isEmpty())
            continue;
        appendComponents(out, QString::fromUtf8(QByteArray::fromPercentEncoding(segment)));
    }
    return out;
}

QString DavPath::requestRoot(const QString& root, const QByteArray& baseHeader)
{
    if (baseHeader.trimmed().isEmpty())
        return root;
    const QByteArray decodedBytes = QByteArray::fromPercentEncoding(baseHeader.trimmed());
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString decoded = utf8(decodedBytes);
    if (utf8.hasError())
        decoded = QString::fromUtf8(baseHeader.trimmed());
    QStringList components;
    for (const auto& part : decoded.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            continue;
        components.append(part);
    }
    if (components.isEmpty())
        return root;
    return root + '/' + components.join(QLatin1Char('/'));
}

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
            out += c;
        }
    }
    return out;
}

bool DavPath::resolvesInside(const QString& canonicalRoot, const QString& path)
{
    return isInside(canonicalRoot, resolved(path));
}

bool DavPath::parentResolvesInside(const QString& canonicalRoot, const QString& path)
{
    const auto slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return false;
    return isInside(canonicalRoot, resolved(path.left(slash)));
}

QString DavPath::canonicalRoot(const QString& root)
{
    return QFileInfo(root).canonicalFilePath();
}

} // namespace orbvane
