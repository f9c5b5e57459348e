/*
 * Compares folder paths as text, piece by piece between slashes, without looking at the disk; "."
 * and ".." are not resolved.
 */
#include "features/fileserver/share_paths.h"

#include "core/fileserver/folder_share.h"
#include "l10n/app_localizations.h"

#include <QStringList>

namespace orbvane {

SharePaths::SharePaths(QString root) : _root(normalised(root)) {}

QString SharePaths::normalised(const QString& path)
{
    // Drops leading, trailing and doubled slashes: "/home//docs/" becomes "home/docs".
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

QString SharePaths::folderLabel(const QString& path)
{
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? path : pieces.last();
}

bool SharePaths::isRoot(const QString& path) const
{
    return normalised(path) == _root;
}

std::optional<QString> SharePaths::subpathOf(const QString& path) const
{
    const QString normal = normalised(path);
    if (normal == _root)
        return QString();
    // The closing slash keeps neighbours apart: under "home/docs", "home/docs/a" gives "a", while
    // "home/docs2" gives none.
    const QString prefix = _root.isEmpty() ? QString() : _root + QLatin1Char('/');
    if (!normal.startsWith(prefix))
        return std::nullopt;
    return normal.mid(prefix.size());
}

QString shareGreenLabel(const FolderShare& share, const AppLocalizations& texts)
{
    return QStringLiteral("📁 ") + (share.subpath.isEmpty() ? texts.helpFolderTitle() : share.subpath);
}

} // namespace orbvane
