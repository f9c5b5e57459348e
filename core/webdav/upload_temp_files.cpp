/*
 * Names the temporary files of uploads and clears away those left behind. newName(), isTempName()
 * and the pattern of the sweep share one prefix and suffix, so changing either leaves files named
 * the old way unrecognised.
 */
#include "core/webdav/upload_temp_files.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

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
    // At second 1000 with an age of 300, a file last changed at 699 goes and one changed at 700
    // stays.
    const qint64 before = QDateTime::currentSecsSinceEpoch() - maxAgeSecs;
    int removed = 0;
    // Links are not followed: what lies behind them is not this root's.
    QDirIterator it(root, {kPrefix + QLatin1Char('*') + kSuffix}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isSymLink() && info.lastModified().toSecsSinceEpoch() < before && QFile::remove(path))
            ++removed;
    }
    return removed;
}

} // namespace orbvane
