/*
 * Turns an image file into a JPEG held in memory: decode, scale down, flatten transparency,
 * encode; a failure to open, decode or encode gives none. The name check is separate and looks at
 * the suffix alone, so a file that passes it may still not decode.
 */
#include "core/webdav/thumbnailer.h"

#include "core/webdav/confined_file.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace orbvane {

bool Thumbnailer::isImageName(const QString& name)
{
    static const QStringList suffixes = {".jpg", ".jpeg", ".png", ".webp", ".gif", ".bmp"};
    for (const auto& suffix : suffixes)
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    return false;
}

std::optional<QByteArray> Thumbnailer::make(const ConfinedFile& file, int maxWidth, int quality)
{
    QFile source;
    // The descriptor keeps its position from earlier reads, hence the seek; DontCloseHandle leaves
    // closing it to its owner.
    if (!source.open(file.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !source.seek(0))
        return std::nullopt;
    QImageReader reader(&source);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Measured after the turn: 4000x3000 with a quarter-turn tag is 3000 wide here, and a limit of
    // 400 makes it 400x533.
    if (image.width() > maxWidth)
        image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: lay the image on white, not black.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        return std::nullopt;
    return out;
}

} // namespace orbvane
