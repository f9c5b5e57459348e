// The photo fit table and the pan-and-zoom state.
#include "features/viewers/photo_fit.h"
#include "features/viewers/zoom_model.h"

#include <QList>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// One row of the fit table. The box is the image size times the scale, and fits tells whether that
// box stays inside the view on both axes: 4000x1000 at 0.8 gives 3200x800, which is wider than a
// 1000 point view, so it does not fit.
struct FitCase {
    QSizeF image;
    PhotoFit fit;
    double scale;
    QSizeF box;
    bool fits;
};

TEST(PhotoFit, LayoutTableInAThousandByEightHundredView)
{
    // The two candidate scales come from this size. For the panorama the width gives 1000/4000 =
    // 0.25 and the height 800/1000 = 0.8; for the small photo both give 2.0, which is why only the
    // modes that may enlarge reach it.
    const QSizeF view(1000, 800);
    const FitCase cases[] = {
        // A wide panorama: auto fills the height and pans sideways.
        {{4000, 1000}, PhotoFit::autoFit, 0.8, {3200, 800}, false},
        {{4000, 1000}, PhotoFit::fit, 0.25, {1000, 250}, true},
        {{4000, 1000}, PhotoFit::height, 0.8, {3200, 800}, false},
        {{4000, 1000}, PhotoFit::width, 0.25, {1000, 250}, true},
        // A small photo: never enlarged by fit or auto, enlarged by the others.
        {{500, 400}, PhotoFit::fit, 1.0, {500, 400}, true},
        {{500, 400}, PhotoFit::autoFit, 1.0, {500, 400}, true},
        {{500, 400}, PhotoFit::width, 2.0, {1000, 800}, true},
        {{500, 400}, PhotoFit::height, 2.0, {1000, 800}, true},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(photoFitName(c.fit).toStdString() + " " + std::to_string(c.image.width()));
        const PhotoLayout layout = layoutPhoto(c.image, view, c.fit);
        // Contain marks the fallback for sizes that are not known, so a row with real sizes must
        // not take it.
        EXPECT_FALSE(layout.contain);
        EXPECT_DOUBLE_EQ(layout.scale, c.scale);
        EXPECT_DOUBLE_EQ(layout.box.width(), c.box.width());
        EXPECT_DOUBLE_EQ(layout.box.height(), c.box.height());
        EXPECT_EQ(layout.fits, c.fits);
    }
}

TEST(PhotoFit, UnknownSizesContainAndNamesRoundTrip)
{
    // A default QSizeF is invalid (-1 by -1), so there is no picture size to divide by. The next
    // line has a real picture but a view of zero width, as before the first layout, and must take
    // the same fallback.
    EXPECT_TRUE(layoutPhoto(QSizeF(), QSizeF(1000, 800), PhotoFit::width).contain);
    EXPECT_TRUE(layoutPhoto(QSizeF(10, 10), QSizeF(0, 800), PhotoFit::width).contain);
    for (const PhotoFit fit : {PhotoFit::autoFit, PhotoFit::fit, PhotoFit::width, PhotoFit::height})
        EXPECT_EQ(photoFitFromName(photoFitName(fit)), fit);
    // An unknown name falls back to fit, so a stored value that no longer matches a mode still
    // gives a usable one.
    EXPECT_EQ(photoFitFromName(QStringLiteral("stretch")), PhotoFit::fit);
}

// --- zoom -----------------------------------------------------------------------------------------

TEST(ZoomModel, WheelStopsAtEightAndSnapsBelowOne)
{
    ZoomModel zoom;
    zoom.setViewport(QSizeF(1000, 800));
    // Thirty notches are well past the limit: at 1.15 a notch the fourteenth reaches about 7.08
    // and the fifteenth would reach 8.14, so it is cut to 8.
    for (int i = 0; i < 30; ++i)
        zoom.wheel(QPointF(100, 100), true);
    EXPECT_DOUBLE_EQ(zoom.scale(), 8.0);
    // The content under the pointer stayed under it all the way.
    EXPECT_NEAR(zoom.map(QPointF(100, 100)).x(), 100.0, 1e-9);
    zoom.wheel(QPointF(100, 100), true);
    EXPECT_DOUBLE_EQ(zoom.scale(), 8.0);

    ZoomModel once;
    once.wheel(QPointF(10, 10), true);
    EXPECT_DOUBLE_EQ(once.scale(), 1.15);
    // Zooms out at another point than the one zoomed in at. The second notch would go below one,
    // and the snap must also clear the offset the two pointers left, or the transform would not be
    // the identity.
    once.wheel(QPointF(500, 300), false);
    once.wheel(QPointF(500, 300), false);
    EXPECT_TRUE(once.isIdentity());
}

TEST(ZoomModel, ZoomAtThePointerKeepsItsContentWhenAlreadyZoomed)
{
    ZoomModel zoom;
    zoom.wheel(QPointF(0, 0), true);
    zoom.wheel(QPointF(0, 0), true);
    const QPointF pointer(300, 200);
    // Taken before the next notch, as the content point has to be compared across it. At 1.15
    // squared, 1.3225, the pointer is over about (226.8, 151.2); the third notch must move the
    // offset to (-45, -30) to keep it there.
    const QPointF under = zoom.toContent(pointer);
    zoom.wheel(pointer, true);
    EXPECT_NEAR(zoom.map(under).x(), pointer.x(), 1e-9);
    EXPECT_NEAR(zoom.map(under).y(), pointer.y(), 1e-9);
}

TEST(ZoomModel, DoubleTapAndSliderAboutTheCentre)
{
    ZoomModel zoom;
    // The slider has no pointer to zoom about, so it uses the middle of this viewport, (500, 400).
    zoom.setViewport(QSizeF(1000, 800));
    zoom.setSliderValue(2.0);
    EXPECT_DOUBLE_EQ(zoom.scale(), 2.0);
    const QPointF centre(500, 400);
    const QPointF underCentre = zoom.toContent(centre);
    zoom.setSliderValue(4.0);
    EXPECT_DOUBLE_EQ(zoom.scale(), 4.0);
    EXPECT_DOUBLE_EQ(zoom.sliderValue(), 4.0);
    EXPECT_NEAR(zoom.map(underCentre).x(), 500.0, 1e-9);
    EXPECT_NEAR(zoom.map(underCentre).y(), 400.0, 1e-9);
    zoom.setSliderValue(20.0);
    EXPECT_DOUBLE_EQ(zoom.scale(), 8.0);
    zoom.doubleTap();
    EXPECT_TRUE(zoom.isIdentity());
    EXPECT_DOUBLE_EQ(zoom.sliderValue(), 1.0);
}

TEST(ZoomModel, SliderFollowsOnlyPastTheThreshold)
{
    ZoomModel zoom;
    zoom.setTransform(2.0, QPointF(-10, -10));
    EXPECT_DOUBLE_EQ(zoom.sliderValue(), 2.0);
    // Only 0.0005 away from the slider's value, too little to move it; the 2.002 below is far
    // enough and is taken over exactly.
    zoom.setTransform(2.0005, QPointF(-10, -10));
    EXPECT_DOUBLE_EQ(zoom.sliderValue(), 2.0);
    zoom.setTransform(2.002, QPointF(-10, -10));
    EXPECT_DOUBLE_EQ(zoom.sliderValue(), 2.002);
    // While the user drags the slider it stays where the hand put it.
    zoom.setSliderDragging(true);
    zoom.setTransform(3.0, QPointF());
    EXPECT_DOUBLE_EQ(zoom.sliderValue(), 2.002);
}

TEST(ZoomModel, PinchIsReportedOnceEachWay)
{
    QList<bool> reports;
    ZoomModel zoom([&reports](bool active) { reports.append(active); });
    // One finger is no pinch and reports nothing. The second finger reports true, the repeat and
    // the third change nothing, and of the two closing calls only the first reports false.
    zoom.pushActive(1);
    zoom.pushActive(2);
    zoom.pushActive(2);
    zoom.pushActive(3);
    zoom.pushActive();
    zoom.pushActive();
    EXPECT_EQ(reports, (QList<bool>{true, false}));
}

} // namespace
} // namespace orbvane
