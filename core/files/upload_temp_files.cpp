/*
 * Names upload files and deletes the abandoned ones. The generator, the name test and the sweep's
 * filter are built from the same prefix and suffix, so changing either constant makes files
 * already on disk unrecognisable to both.
 */
#include "core/files/upload_temp_files.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>

#include <sys/stat.h>
#include <unistd.h>

namespace orbvane {
namespace {

const QString kPrefix = QStringLiteral(".orbvane-upload-");
const QString kSuffix = QStringLiteral(".part");

} // namespace

QString UploadTempFiles::newName()
{
    return kPrefix + QString::number(QRandomGenerator::system()->generate64(), 16) + kSuffix;
}

bool UploadTempFiles::isTempName(QStringView name)
{
    return name.startsWith(kPrefix) && name.endsWith(kSuffix);
}

int UploadTempFiles::sweepStale(const QString& root, qint64 maxAgeSecs)
{
    int removed = 0;
    // Hidden is required because the names start with a dot.
    QDirIterator it(root, {kPrefix + QLatin1Char('*') + kSuffix}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        if (removeIfStale(it.next(), maxAgeSecs))
            ++removed;
    return removed;
}

bool UploadTempFiles::removeIfStale(const QString& path, qint64 maxAgeSecs)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // Links are not followed: what lies behind them is not this root's.
    if (::lstat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Only an age strictly above the limit counts: with 86,400 seconds, a file exactly that old
    // stays. A modification time in the future also keeps the file.
    if (info.st_mtim.tv_sec >= QDateTime::currentSecsSinceEpoch() - maxAgeSecs)
        return false;
    return ::unlink(name.constData()) == 0;
}

} // namespace orbvane
