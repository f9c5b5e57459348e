/*
 * Splits, joins, checks and formats file manager paths and names. Most of this is plain string
 * work that assumes absolute paths and drops at most one trailing slash before comparing or
 * cutting. The disk is consulted in two places: the two-argument uniqueDestination, which probes
 * for taken names, and isInsideRoot, which resolves links on both sides before comparing them as
 * text.
 */
#include "core/files/folder_names.h"

#include "core/files/file_stat.h"

#include <QFileInfo>
#include <QStringList>

namespace orbvane {
namespace {

bool entryExists(const QString& path)
{
    // Links are not followed, so a dangling link still occupies its name.
    return statPath(path, false).has_value();
}

// PATH with its longest existing prefix resolved through links; the rest
// (not there yet) appended as written, "." and ".." applied.
QString resolvedForConfinement(const QString& path)
{
    QString existing = QFileInfo(path).absoluteFilePath();
    QStringList rest;
    // Climbs until something exists. With only /srv/share on disk, /srv/share/new/a.txt leaves
    // existing = /srv/share and rest = [new, a.txt]; prepending keeps the order.
    while (!existing.isEmpty() && existing != QLatin1String("/") && !QFileInfo::exists(existing)) {
        rest.prepend(nameOfPath(existing));
        existing = parentOfPath(existing);
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty())
        resolved = existing;
    for (const QString& part : rest) {
        // A dot component past the existing part has no folder to be resolved against; the empty
        // result makes isInsideRoot answer false.
        if (part == QLatin1String("..") || part == QLatin1String("."))
            return {};
        resolved = joinPath(resolved, part);
    }
    return resolved;
}

} // namespace

QString withoutTrailingSlash(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
}

QString nameOfPath(const QString& path)
{
    const QString trimmed = withoutTrailingSlash(path);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

QString joinPath(const QString& dir, const QString& name)
{
    return withoutTrailingSlash(dir) + QLatin1Char('/') + name;
}

QString parentOfPath(const QString& path)
{
    const QString trimmed = withoutTrailingSlash(path);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    // Covers "/x" (slash at 0) as well as "/" itself, which is trimmed to an empty text without a
    // slash, so climbing ends at "/".
    if (slash <= 0)
        return QStringLiteral("/");
    return trimmed.left(slash);
}

bool isAtRoot(const QString& root, const QString& current)
{
    return root.isEmpty() || withoutTrailingSlash(current) == withoutTrailingSlash(root);
}

bool isInTrash(const QString& root, const QString& current)
{
    if (root.isEmpty())
        return false;
    return withoutTrailingSlash(current) == root + QStringLiteral("/Корзина");
}

QString formatSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    // Stops at TB, the last unit, however large the value. 1572864 bytes start as 1536 KB, are
    // divided once more and print as "1.5 MB".
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    const QString number = value < 10 ? QString::number(value, 'f', 1) : QString::number(value, 'f', 0);
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

// Control characters inside the name and the names "." and ".." pass through unchanged;
// isAcceptableName is what refuses them.
QString sanitizeName(const QString& name)
{
    QString clean = name.trimmed();
    clean.replace(QLatin1Char('/'), QLatin1Char('_'));
    clean.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return clean;
}

bool isAcceptableName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return !name.contains(QLatin1Char('/'));
}

std::optional<QString> uniqueDestination(const QString& dir, const QString& name)
{
    return uniqueDestination(dir, name, entryExists);
}

std::optional<QString> uniqueDestination(const QString& dir, const QString& name,
                                         const std::function<bool(const QString&)>& taken)
{
    const QString first = joinPath(dir, name);
    if (!taken(first))
        return first;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place starts a hidden name, not an extension: ".profile" becomes ".profile
    // (2)", while "a.tar.gz" becomes "a.tar (2).gz".
    const QString stem = dot >= 1 ? name.left(dot) : name;
    const QString extension = dot >= 1 ? name.mid(dot) : QString();
    for (int n = 2; n <= 9999; ++n) {
        // arg() applies to the literal alone, so a "%1" in the user's file name stays as it is.
        const QString candidate = joinPath(dir, stem + QStringLiteral(" (%1)").arg(n) + extension);
        if (!taken(candidate))
            return candidate;
    }
    const QString last = joinPath(dir, stem + QLatin1Char('-') + QString::number(qHash(name)) + extension);
    if (taken(last))
        return std::nullopt;
    return last;
}

bool isInsideRoot(const QString& root, const QString& path)
{
    if (root.isEmpty())
        return false;
    const QString resolvedRoot = resolvedForConfinement(root);
    const QString resolved = resolvedForConfinement(path);
    if (resolvedRoot.isEmpty() || resolved.isEmpty())
        return false;
    // The added slash keeps /srv/share2 from counting as inside /srv/share. For the root "/" the
    // prefix is again "/", which every absolute path matches.
    return resolved == resolvedRoot || resolved.startsWith(withoutTrailingSlash(resolvedRoot) + QLatin1Char('/'));
}

} // namespace orbvane
