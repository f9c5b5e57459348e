#include "core/util/path_confinement.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>

#include <cstdlib>
#include <sys/stat.h>

namespace orbvane {
namespace {

// System calls end a name at its first NUL, so such a path names another
// file than the one checked.
bool usable(const QString& path)
{
    return !path.isEmpty() && !path.contains(QChar(0));
}

std::optional<QByteArray> realPath(const QByteArray& path)
{
    char* resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return std::nullopt;
    QByteArray out(resolved);
    std::free(resolved);
    return out;
}

bool isThere(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

// The path with "." and ".." applied and separators folded. Qt keeps a ".."
// above the file-system root ("/../a"), where the system stays at the root.
QString cleaned(const QString& path)
{
    QString out = QDir::cleanPath(path);
    while (out.startsWith(QLatin1String("/../")))
        out.remove(0, 3);
    return out == QLatin1String("/..") ? QStringLiteral("/") : out;
}

} // namespace

QStringList PathConfinement::components(const QString& relativePath)
{
    QStringList out;
    const auto parts = relativePath.split(QLatin1Char('/'));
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
    return out;
}

bool PathConfinement::isLexicallyInside(const QString& root, const QString& path)
{
    if (!usable(root) || !usable(path))
        return false;
    const QString r = cleaned(root);
    const QString p = cleaned(path);
    // "/root" holds "/root/x", not "/rootx".
    return p == r || p.startsWith(r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/'));
}

std::optional<QString> PathConfinement::relativePath(const QString& root, const QString& path)
{
    if (!isLexicallyInside(root, path))
        return std::nullopt;
    const QString r = cleaned(root);
    const QString p = cleaned(path);
    if (p == r)
        return std::nullopt;
    return p.mid(r.endsWith(QLatin1Char('/')) ? r.size() : r.size() + 1);
}

std::optional<QString> PathConfinement::join(const QString& root, const QString& relative)
{
    if (relative.contains(QChar(0)))
        return std::nullopt;
    const QString joined = cleaned(root + QLatin1Char('/') + relative);
    if (!isLexicallyInside(root, joined))
        return std::nullopt;
    return joined;
}

std::optional<QString> PathConfinement::resolve(const QString& path)
{
    if (!usable(path))
        return std::nullopt;
    // Not cleaned first: "link/.." leads wherever the link's parent is, which
    // only the file system knows.
    QByteArray probe = QFile::encodeName(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + '/' + path);
    QByteArrayList missing;
    for (;;) {
        if (const auto real = realPath(probe)) {
            if (missing.isEmpty())
                return QFile::decodeName(*real);
            QString out = QFile::decodeName(*real);
            for (auto it = missing.crbegin(); it != missing.crend(); ++it)
                out += QLatin1Char('/') + QFile::decodeName(*it);
            return cleaned(out);
        }
        // Something is there but leads nowhere: a dangling link or a loop
        // has nothing inside the root to point at.
        if (isThere(probe))
            return std::nullopt;
        const auto slash = probe.lastIndexOf('/');
        if (slash < 0)
            return std::nullopt;
        missing.append(probe.mid(slash + 1));
        probe.truncate(slash == 0 ? 1 : slash);
    }
}

bool PathConfinement::resolvesInside(const QString& canonicalRoot, const QString& path)
{
    const auto resolved = resolve(path);
    return resolved && isLexicallyInside(canonicalRoot, *resolved);
}

QString PathConfinement::canonical(const QString& path)
{
    if (!usable(path))
        return {};
    const auto real = realPath(QFile::encodeName(path));
    return real ? QFile::decodeName(*real) : QString();
}

} // namespace orbvane
