/*
 * Builds an ordered list of absolute paths and takes the first that is an executable file.
 */
#include "core/media/ffmpeg_locator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace orbvane {

QStringList FfmpegLocator::candidates()
{
    QStringList out;
    // Without an application object the folder stays empty, fails the absolute-path test below,
    // and only the system folders are listed.
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (QDir::isAbsolutePath(appDir)) {
        // From "/X.app/Contents/MacOS" this gives "/X.app/Contents/Resources/bin/ffmpeg".
        out << QDir::cleanPath(appDir + QStringLiteral("/../Resources/bin/ffmpeg"));
        out << QDir::cleanPath(appDir + QStringLiteral("/ffmpeg"));
    }
    out << QStringLiteral("/opt/homebrew/bin/ffmpeg") << QStringLiteral("/usr/local/bin/ffmpeg")
        << QStringLiteral("/usr/bin/ffmpeg");
    return out;
}

std::optional<QString> FfmpegLocator::firstExisting(const QStringList& candidates)
{
    for (const auto& path : candidates) {
        if (!QDir::isAbsolutePath(path))
            continue;
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable())
            return path;
    }
    return std::nullopt;
}

std::optional<QString> FfmpegLocator::findBinary()
{
    // A miss is kept too: a tool installed while the app runs is found only after a restart.
    static const std::optional<QString> found = firstExisting(candidates());
    return found;
}

} // namespace orbvane
