/*
 * Finds a private folder in three steps: the runtime folder, then a matching folder already in the
 * temporary one, then a new one from mkdtemp. A folder that may have been there before is returned
 * only after isOwnPrivate() accepts it.
 */
#include "core/util/private_temp_folder.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace orbvane {

bool PrivateTempFolder::isOwnPrivate(const QString& path)
{
    struct stat info {};
    // lstat does not follow a link, so a link to a good folder fails the folder test below.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 07777) == 0700;
}

QString PrivateTempFolder::locate(const QString& runtimeDir, const QString& tempPath, const QString& name)
{
    if (!runtimeDir.isEmpty() && QDir(runtimeDir).exists()) {
        const QString folder = QDir(runtimeDir).filePath(name);
        // EEXIST says only that the name is taken, perhaps by a file or a link, so the check that
        // follows decides.
        if ((::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST) && isOwnPrivate(folder))
            return folder;
    }
    const QString prefix = QStringLiteral("%1-%2-").arg(name).arg(::getuid());
    const QDir temp(tempPath);
    const QStringList existing =
        temp.entryList({prefix + QStringLiteral("??????")}, QDir::Dirs | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& candidate : existing) {
        const QString folder = temp.filePath(candidate);
        if (isOwnPrivate(folder))
            return folder;
    }
    // mkdtemp writes the chosen name over the six X's in this buffer, which is then the result.
    QByteArray pattern = QFile::encodeName(temp.filePath(prefix + QStringLiteral("XXXXXX")));
    if (!::mkdtemp(pattern.data()))
        return {};
    return QFile::decodeName(pattern);
}

QString PrivateTempFolder::locate(const QString& name)
{
    return locate(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath(), name);
}

} // namespace orbvane
