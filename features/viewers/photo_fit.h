#pragma once

#include <QSizeF>
#include <QString>

namespace orbvane {

// How a photo is laid out in the viewers, remembered by name ("auto",
// "fit", "width", "height"); an unknown name reads as fit.
enum class PhotoFit { autoFit, fit, width, height };

PhotoFit photoFitFromName(const QString& name);
QString photoFitName(PhotoFit fit);

// Where a photo of a known pixel size goes in a view: drawn into a box of
// the image size times SCALE, centred when it fits (half a pixel of slack),
// else panned. "contain" means the size was not known (or the view has no
// size) and the image is simply shown whole.
struct PhotoLayout {
    bool contain = true;
    double scale = 1.0;
    QSizeF box;
    bool fits = true;

    friend bool operator==(const PhotoLayout&, const PhotoLayout&) = default;
};

PhotoLayout layoutPhoto(QSizeF image, QSizeF view, PhotoFit fit);

} // namespace orbvane
