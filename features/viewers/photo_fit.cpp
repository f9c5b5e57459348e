/*
 * Turns a photo's layout choice into a name and back, and works out the scale and box for a photo
 * in a view. The functions keep no state, so the same input gives the same layout.
 */
#include "features/viewers/photo_fit.h"

#include <algorithm>
#include <cmath>

namespace orbvane {
namespace {

// "auto" fills the view in one direction when the image is at least this
// much longer that way than the view's proportions.
constexpr double kAutoFillRatio = 1.3;
constexpr double kFitSlack = 0.5;

// Also turns away NaN and infinity, so the divisions in layoutPhoto have finite, positive
// operands.
bool usable(double length)
{
    return std::isfinite(length) && length > 0;
}

} // namespace

PhotoFit photoFitFromName(const QString& name)
{
    if (name == QLatin1String("auto"))
        return PhotoFit::autoFit;
    if (name == QLatin1String("width"))
        return PhotoFit::width;
    if (name == QLatin1String("height"))
        return PhotoFit::height;
    return PhotoFit::fit;
}

QString photoFitName(PhotoFit fit)
{
    switch (fit) {
    case PhotoFit::autoFit:
        return QStringLiteral("auto");
    case PhotoFit::width:
        return QStringLiteral("width");
    case PhotoFit::height:
        return QStringLiteral("height");
    case PhotoFit::fit:
        break;
    }
    return QStringLiteral("fit");
}

PhotoLayout layoutPhoto(QSizeF image, QSizeF view, PhotoFit fit)
{
    if (!usable(image.width()) || !usable(image.height()) || !usable(view.width()) || !usable(view.height()))
        return {};
    const double a = view.width() / image.width();
    const double b = view.height() / image.height();
    const double c = std::min(a, b);
    const double d = std::max(a, b);
    // Fit shrinks but does not enlarge: a 400 x 300 image in an 800 x 600 view has a and b of 2,
    // yet keeps scale 1.
    double scale = std::min(c, 1.0);
    switch (fit) {
    case PhotoFit::autoFit:
        // A 1000 x 3000 image in a 1000 x 1000 view gives a = 1 and b = 0.33. The ratio 3 passes
        // 1.3, so the scale becomes 1 and the image is panned vertically.
        if (c > 0 && d / c >= kAutoFillRatio)
            scale = d;
        break;
    case PhotoFit::width:
        scale = a;
        break;
    case PhotoFit::height:
        scale = b;
        break;
    case PhotoFit::fit:
        break;
    }
    PhotoLayout layout;
    layout.contain = false;
    layout.scale = scale;
    layout.box = QSizeF(image.width() * scale, image.height() * scale);
    layout.fits = layout.box.width() <= view.width() + kFitSlack && layout.box.height() <= view.height() + kFitSlack;
    return layout;
}

} // namespace orbvane
