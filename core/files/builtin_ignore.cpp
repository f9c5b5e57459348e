/*
 * Judges a path by its text, part by part, and leaves the last word to ServiceDirs.
 */
#include "core/files/builtin_ignore.h"

#include "core/files/service_dirs.h"

#include <QStringList>

namespace orbvane {

bool isBuiltInIgnored(const QString& relativePath)
{
    // Empty parts are kept, so first() and last() exist even for an empty path, and "a//b" is
    // caught below.
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    if (parts.first() == QStringView(kTrashFolderName))
        return true;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.startsWith(QLatin1Char('.')))
            return true;
    }
    if (parts.last().endsWith(QLatin1String(".part")))
        return true;
    return ServiceDirs::nestedInside(relativePath);
}

} // namespace orbvane
