/*
 * Boils each grab down to one colour sum per pixel row, so two grabs can be compared and aligned
 * by rows alone. These signatures feed both the same-screen test and the search for the first new
 * row of a scrolled grab. That row number is of the kind crop takes, and stitch paints a list of
 * pieces under one another. Nothing here keeps state between calls.
 */
#include "runner/overlays/long_shot_images.h"

#include <QPainter>

#include <cstdlib>
#include <limits>

namespace orbvane {

LongShotImages::Signature LongShotImages::rowSignatures(const QImage& image)
{
    if (image.isNull())
        return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width();
    // Width 1920 gives step 30 and 64 samples a row; width 100 gives step 1 and 100 samples.
    const int step = width < 64 ? 1 : width / 64;
    Signature rows;
    rows.reserve(static_cast<size_t>(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        qint64 sum = 0;
        for (int x = 0; x < width; x += step)
            sum += qRed(line[x]) + qGreen(line[x]) + qBlue(line[x]);
        rows.push_back(sum);
    }
    return rows;
}

bool LongShotImages::sameScreen(const Signature& a, const Signature& b)
{
    if (a.empty() || a.size() != b.size())
        return false;
    qint64 total = 0;
    for (size_t i = 0; i < a.size(); ++i)
        total += std::llabs(a[i] - b[i]);
    // The limit is on the total, so a few strongly changed rows still pass: 1000 rows may differ
    // by just under 40000 altogether.
    return total < 40 * static_cast<qint64>(a.size());
}

int LongShotImages::newContentStart(const Signature& previous, const Signature& current)
{
    const auto a = static_cast<qint64>(previous.size());
    if (a < 24)
        return -1;
    const qint64 band = a >= 240 ? 80 : a / 3;
    const auto c = static_cast<qint64>(current.size());
    if (c < band)
        return -1;
    // With 1000 previous rows the band is rows 920 to 999; found at offset 620 of the current
    // grab, it gives 700.
    const qint64 bandStart = a - band;
    qint64 best = std::numeric_limits<qint64>::max();
    qint64 bestOffset = -1;
    for (qint64 i = 0; i <= c - band; ++i) {
        qint64 sum = 0;
        bool complete = true;
        for (qint64 j = 0; j < band; ++j) {
            sum += std::llabs(previous[static_cast<size_t>(bandStart + j)] - current[static_cast<size_t>(i + j)]);
            // An offset that can no longer beat the best is dropped early; on a tie the topmost
            // offset stays.
            if (sum >= best) {
                complete = false;
                break;
            }
        }
        if (complete && sum < best) {
            best = sum;
            bestOffset = i;
        }
    }
    if (bestOffset < 0 || best > 60 * band)
        return -1;
    return static_cast<int>(bestOffset + band);
}

QImage LongShotImages::crop(const QImage& image, int y)
{
    if (image.isNull() || y < 0 || y >= image.height())
        return {};
    return image.copy(0, y, image.width(), image.height() - y);
}

QImage LongShotImages::stitch(const std::vector<QImage>& pieces)
{
    if (pieces.empty() || pieces.front().isNull())
        return {};
    const int width = pieces.front().width();
    qint64 height = 0;
    for (const QImage& piece : pieces)
        height += piece.height();
    // Summed in 64 bits because QImage takes its height as an int.
    if (height <= 0 || height > std::numeric_limits<int>::max())
        return {};
    QImage canvas(width, static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return {};
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    int top = 0;
    for (const QImage& piece : pieces) {
        if (piece.isNull())
            continue;
        // A piece of another width is stretched or squeezed to the canvas width, while its height
        // stays.
        painter.drawImage(QRect(0, top, width, piece.height()), piece);
        top += piece.height();
    }
    painter.end();
    return canvas;
}

} // namespace orbvane
