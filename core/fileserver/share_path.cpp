/*
 * Compares and joins paths as text, without looking at the disk. Both sides are split into
 * components and rejoined with "/" before they are compared.
 */
#include "core/fileserver/share_path.h"

#include <QRegularExpression>
#include <QStringList>

namespace orbvane {
namespace {

QStringList components(const QString& path)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]+"));
    return path.split(separators, Qt::SkipEmptyParts);
}

} // namespace

const QString SharePath::kUnnamedFolder = QStringLiteral("Папка");

std::optional<QString> SharePath::subpathUnder(const QString& root, const QString& path)
{
    const QString cleanRoot = components(root).join('/');
    const QString cleanPath = components(path).join('/');
    if (cleanRoot == cleanPath)
        return QString();
    if (cleanRoot.isEmpty())
        return cleanPath;
    // The added "/" keeps "srv/files2" from passing as a folder under "srv/files". For
    // "srv/files/docs", cutting 9 + 1 characters leaves "docs".
    if (cleanPath.startsWith(cleanRoot + '/'))
        return cleanPath.mid(cleanRoot.size() + 1);
    return std::nullopt;
}

QString SharePath::fullPath(const QString& root, const QString& subpath)
{
    return subpath.isEmpty() ? root : root + '/' + subpath;
}

QString SharePath::basename(const QString& path)
{
    const QStringList parts = components(path);
    return parts.isEmpty() ? kUnnamedFolder : parts.last();
}

} // namespace orbvane
