/*
 * Names the capture folders and detects one below the top level by comparing whole path
 * components, case included.
 */
#include "core/files/service_dirs.h"

namespace orbvane {

const QStringList& ServiceDirs::names()
{
    static const QStringList kNames{QStringLiteral("#notes"), QStringLiteral("#screenshot"),
                                    QStringLiteral("#screenrecord"), QStringLiteral("#photoscan")};
    return kNames;
}

bool ServiceDirs::nestedInside(const QString& relativePath)
{
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    // Starting at 1 lets "#notes/a" pass, while "x/#notes/a" is reported.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (names().contains(parts[i]))
            return true;
    }
    return false;
}

} // namespace orbvane
