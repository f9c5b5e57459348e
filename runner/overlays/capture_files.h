#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

#include <optional>

namespace orbvane {

// Where the capture buttons put their images: JPEG files (quality 92) in
// "#notes" directly under the slot's folder, named by the local time
// "yyyy-MM-dd_HH-mm-ss.jpg", then " (2).jpg", " (3).jpg" … when taken.
// Each is written to "<name>.part" in the same folder and renamed, so a
// failed write leaves no truncated image (the folder index skips ".part").
class CaptureFiles {
public:
    static constexpr int kJpegQuality = 92;

    static QString notesFolder(const QString& slotFolder);
    static QString stamp(const QDateTime& at);
    // The first free name in `folder` for the stamp.
    static QString freeName(const QString& folder, const QString& stamp);
    // The written file, or none (no image, no data, a write error).
    static std::optional<QString> saveJpeg(const QImage& image, const QString& slotFolder, const QDateTime& at);
};

} // namespace orbvane
