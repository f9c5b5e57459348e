/*
 * Stores a captured image as a JPEG in a slot's notes folder. saveJpeg encodes in memory, picks a
 * free name, writes a side file and renames it to that name. No state is kept between calls: the
 * folder's contents alone decide which names are taken.
 */
#include "runner/overlays/capture_files.h"

#include "runner/runner_log_category.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace orbvane {
namespace {

// A few tries: another capture may take the chosen name in between.
constexpr int kNameTries = 8;

} // namespace

QString CaptureFiles::notesFolder(const QString& slotFolder)
{
    return QDir(slotFolder).filePath(QStringLiteral("#notes"));
}

QString CaptureFiles::stamp(const QDateTime& at)
{
    // The C locale keeps the digits and separators the same whatever the user's language.
    return QLocale::c().toString(at, QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

QString CaptureFiles::freeName(const QString& folder, const QString& stamp)
{
    const QDir dir(folder);
    QString name = stamp + QStringLiteral(".jpg");
    // With "x.jpg" and "x (2).jpg" present, the loop tries 2, finds it taken and stops at "x
    // (3).jpg".
    for (int number = 2; dir.exists(name); ++number)
        name = QStringLiteral("%1 (%2).jpg").arg(stamp).arg(number);
    return name;
}

std::optional<QString> CaptureFiles::saveJpeg(const QImage& image, const QString& slotFolder, const QDateTime& at)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // An encoder failure ends here, before any folder or file is made.
    if (!image.save(&buffer, "JPG", kJpegQuality) || data.isEmpty())
        return std::nullopt;
    const QString folder = notesFolder(slotFolder);
    // A failure here shows as the failed write below.
    QDir().mkpath(folder);
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        // The name is looked up again on every try, so one taken since the last try is passed
        // over.
        const QString target = QDir(folder).filePath(freeName(folder, stamp(at)));
        const QString part = target + QStringLiteral(".part");
        QFile file(part);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size() ||
            !file.flush()) {
            qCWarning(lcRunner, "[overlay] capture not written: %s", qPrintable(file.errorString()));
            // Another name would not cure a write error, so there is no retry.
            file.remove();
            return std::nullopt;
        }
        file.close();
        // rename() never replaces: a name taken meanwhile tries the next.
        if (QFile::rename(part, target))
            return target;
        QFile::remove(part);
    }
    return std::nullopt;
}

} // namespace orbvane
