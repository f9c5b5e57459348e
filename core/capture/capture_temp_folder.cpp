/*
 * Keeps one private folder per object and hands out new empty files in it. newFile gets the folder
 * through path(), which makes it on first use, and the destructor removes it. The clock is held by
 * reference and must outlive the object.
 */
#include "core/capture/capture_temp_folder.h"

#include "core/capture/capture_names.h"

#include <QDir>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace orbvane {

CaptureTempFolder::CaptureTempFolder(const Clock& clock) : _clock(clock) {}

CaptureTempFolder::~CaptureTempFolder()
{
    if (!_path.isEmpty())
        QDir(_path).removeRecursively();
}

QString CaptureTempFolder::path()
{
    if (!_path.isEmpty())
        return _path;
    // mkdtemp makes the folder with mode 0700 and a random name.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/orbvane-capture-XXXXXX"));
    if (::mkdtemp(pattern.data()) != nullptr)
        _path = QFile::decodeName(pattern);
    // After a failed mkdtemp the path is still empty, so the next call tries again.
    return _path;
}

QString CaptureTempFolder::newFile(const QString& ext)
{
    const QString folder = path();
    if (folder.isEmpty())
        return {};
    const QString stamp = captureFileName(_clock, ext).chopped(ext.size() + 1);
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? stamp : stamp + QLatin1Char('-') + QString::number(n);
        const QString candidate = folder + QLatin1Char('/') + name + QLatin1Char('.') + ext;
        // O_EXCL makes the check and the creation one step; only EEXIST moves on to the next
        // number.
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

} // namespace orbvane
