#include "theme/green_background.h"
#include "theme/green_lines_painter.h"
#include "theme/theme_scope.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace orbvane;

// Vertical lines start at x = 40 and follow every 80 pixels while x stays
// inside the width.
TEST(GreenLinesPainter, DrawsVerticalLinesEveryEightyPixelsFromForty)
{
    struct Case {
        qreal width;
        QList<qreal> xs;
    };
    for (const Case& c : {Case{0, {}}, Case{40, {}}, Case{41, {40}}, Case{120, {40}}, Case{121, {40, 120}},
                          Case{400, {40, 120, 200, 280, 360}}}) {
        QList<qreal> xs;
        for (const QLineF& line : GreenLinesPainter::verticalLines(QSizeF(c.width, 300))) {
            EXPECT_EQ(line.x1(), line.x2());
            EXPECT_EQ(line.y1(), 0);
            EXPECT_EQ(line.y2(), 300);
            xs.append(line.x1());
        }
        EXPECT_EQ(xs, c.xs) << c.width;
    }
}

// Three parallel lines lean from the upper right to the lower left, each
// centred on 18 %, 50 % and 82 % of the width.
TEST(GreenLinesPainter, DrawsThreeSlantedLines)
{
    const QList<QLineF> lines = GreenLinesPainter::slantedLines(QSizeF(1000, 200));
    ASSERT_EQ(lines.size(), 3);
    const QList<qreal> centres{180, 500, 820};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(lines[i].p1().x(), centres[i] + 90);
        EXPECT_DOUBLE_EQ(lines[i].p1().y(), 0);
        EXPECT_DOUBLE_EQ(lines[i].p2().x(), centres[i] - 90);
        EXPECT_DOUBLE_EQ(lines[i].p2().y(), 200);
    }
}

TEST(GreenLinesPainter, RepaintsOnlyForOtherColours)
{
    const GreenLinesPainter light(QColor::fromRgba(0x1E16C784));
    EXPECT_FALSE(light.shouldRepaint(GreenLinesPainter(QColor::fromRgba(0x1E16C784))));
    EXPECT_TRUE(light.shouldRepaint(GreenLinesPainter(QColor::fromRgba(0x1216C784))));
    EXPECT_TRUE(light.shouldRepaint(GreenLinesPainter(QColor::fromRgba(0x1E16C784), Qt::red)));
}

// The light background: the gradient's first colour at the top centre, its
// last beyond 0.6 of the radius, and a line at x = 40 a little greener than
// what lies beside it.
TEST(GreenBackground, PaintsTheGradientAndTheLinesOfTheTheme)
{
    for (const bool dark : {false, true}) {
        QWidget host;
        ThemeScope scope(host, dark ? AppTheme::dark() : AppTheme::light());
        auto* background = new GreenBackground(&host);
        background->resize(400, 800);
        const QImage image = background->grab().toImage();
        if (!dark) {
            // Near the top centre (beside the line at x = 200), the
            // gradient has barely left 0xFFD3F0E1.
            const QColor top = image.pixelColor(230, 2);
            EXPECT_NEAR(top.red(), 0xD3, 3);
            EXPECT_NEAR(top.green(), 0xF0, 3);
            // 0.6 × 1.3 × 400 = 312 from the centre at y = -20: the bottom
            // corners lie beyond the last stop.
            EXPECT_EQ(image.pixelColor(399, 799).rgb(), QColor::fromRgb(0xE6EFE9).rgb());
        } else {
            EXPECT_EQ(image.pixelColor(399, 799).rgb(), QColor::fromRgb(0x07100B).rgb());
        }
        const QColor line = image.pixelColor(40, 790);
        const QColor beside = image.pixelColor(60, 790);
        EXPECT_NE(line.rgb(), beside.rgb()) << dark;
    }
}
