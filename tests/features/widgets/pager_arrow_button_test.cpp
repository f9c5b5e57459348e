// The viewers' side arrow: drawn as a round translucent scrim with a white
// chevron whatever the theme, pointing the way it moves in both reading
// directions; the chevrons and arrows of rows turn right to left.
#include "features/widgets/app_icons.h"
#include "features/widgets/directional_icon.h"
#include "features/widgets/pager_arrow_button.h"
#include "theme/app_theme.h"
#include "theme/overlay_colors.h"
#include "theme/theme_scope.h"

#include <QImage>

#include <QWidget>
#include <algorithm>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using N = AppIcons::Name;

TEST(DirectionalIcon, ChevronsAndArrowsTurnOnlyRightToLeft)
{
    struct Case {
        N name;
        Qt::LayoutDirection direction;
        N expected;
    };
    const Case cases[] = {
        {N::ChevronRight, Qt::LeftToRight, N::ChevronRight},
        {N::ChevronRight, Qt::RightToLeft, N::ChevronLeft},
        {N::ChevronLeft, Qt::RightToLeft, N::ChevronRight},
        {N::ArrowBack, Qt::RightToLeft, N::ArrowForward},
        {N::ArrowForward, Qt::RightToLeft, N::ArrowBack},
        {N::ArrowBack, Qt::LeftToRight, N::ArrowBack},
        {N::Folder, Qt::RightToLeft, N::Folder},
        {N::Play, Qt::RightToLeft, N::Play},
    };
    for (const Case& c : cases)
        EXPECT_EQ(directionalIcon(c.name, c.direction), c.expected)
            << int(c.name) << (c.direction == Qt::RightToLeft ? " rtl" : " ltr");
}

// The button drawn on its own over a blue picture.
QImage drawn(PagerArrowButton::Side side, Qt::LayoutDirection direction, const AppTheme& theme)
{
    QWidget host;
    new ThemeScope(host, theme);
    auto* button = new PagerArrowButton(side, QStringLiteral("Next"), &host);
    button->setLayoutDirection(direction);
    QImage image(button->size(), QImage::Format_ARGB32);
    image.fill(QColor(0, 128, 255));
    button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Pixels of the chevron: red shows only where white was drawn over the
// blue picture.
int chevronPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qRed(image.pixel(x, y)) > 160;
    return count;
}

TEST(PagerArrowButton, RoundScrimWithAWhiteChevronInBothThemes)
{
    for (const AppTheme& theme : {AppTheme::light(), AppTheme::dark()}) {
        const QImage image = drawn(PagerArrowButton::Side::next, Qt::LeftToRight, theme);
        EXPECT_EQ(image.size(), QSize(PagerArrowButton::kDiameter, PagerArrowButton::kDiameter));
        // Outside the circle the picture shows as it is.
        EXPECT_EQ(image.pixelColor(0, 0), QColor(0, 128, 255));
        // Inside, off the chevron: the picture under the scrim at 38 %.
        const QColor layer = image.pixelColor(PagerArrowButton::kDiameter / 2, 3);
        const QColor scrim = overlayControlBackground(theme);
        EXPECT_NEAR(scrim.alphaF(), 0.38, 0.01);
        EXPECT_NEAR(layer.red(), 0, 2);
        EXPECT_NEAR(layer.green(), 128 * 0.62, 3);
        EXPECT_NEAR(layer.blue(), 255 * 0.62, 3);
        // The chevron: a white shape of some size, pure white at its core.
        EXPECT_GT(chevronPixels(image), 40);
        int brightest = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                brightest = std::max(brightest, qMin(qRed(image.pixel(x, y)), qBlue(image.pixel(x, y))));
        EXPECT_GE(brightest, 250) << "white, not tinted";
    }
}

TEST(PagerArrowButton, PointsTheWayItMovesInEachReadingDirection)
{
    const AppTheme theme = AppTheme::dark();
    const QImage previousLtr = drawn(PagerArrowButton::Side::previous, Qt::LeftToRight, theme);
    const QImage nextLtr = drawn(PagerArrowButton::Side::next, Qt::LeftToRight, theme);
    const QImage previousRtl = drawn(PagerArrowButton::Side::previous, Qt::RightToLeft, theme);
    const QImage nextRtl = drawn(PagerArrowButton::Side::next, Qt::RightToLeft, theme);
    EXPECT_NE(previousLtr, nextLtr);
    // Right to left the previous page lies to the right: its arrow is the
    // left-to-right "next" one, and the other way round.
    EXPECT_EQ(previousRtl, nextLtr);
    EXPECT_EQ(nextRtl, previousLtr);
}

} // namespace
} // namespace orbvane
