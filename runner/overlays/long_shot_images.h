#pragma once

#include <QImage>

#include <vector>

namespace orbvane {

// The image work of the long screenshot: a cheap signature per pixel row,
// the test whether two grabs show the same screen, where the new content of
// a scrolled grab starts, and the stitching of the pieces.
class LongShotImages {
public:
    using Signature = std::vector<qint64>;

    // One sum per row, top first: red + green + blue of every step-th
    // pixel (step 1 below 64 px of width, else width / 64).
    static Signature rowSignatures(const QImage& image);
    // Less than 40 per row of difference in total; false when `a` is empty
    // or the lengths differ.
    static bool sameScreen(const Signature& a, const Signature& b);
    // The first row of `current` below the last band of `previous` (80
    // rows, or a third below 240; none below 24 rows); -1 when the band is
    // not found within 60 per row.
    static int newContentStart(const Signature& previous, const Signature& current);
    // Rows y to the bottom; null when there is nothing to crop.
    static QImage crop(const QImage& image, int y);
    // The pieces one below the other, as wide as the first; null when
    // there is none.
    static QImage stitch(const std::vector<QImage>& pieces);
};

} // namespace orbvane
