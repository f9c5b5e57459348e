// SVG drawings: their cost is counted before anything is drawn, drawing
// happens off the event loop, and a drawing past its cost is not shown.
#include "features/viewers/svg_picture.h"

#include "core/concurrency/executors.h"
#include "tests/support/hostile_files.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// The root is 40 by 20, and the picture sizes expected below follow from that 2:1 shape. Both href
// forms can be used in the body, since the xlink prefix is declared here.
QByteArray svgDrawing(const QByteArray& body)
{
    return R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
           R"(width="40" height="20">)" +
           body + "</svg>";
}

// DEPTH counts the groups alone; the root and the innermost rect come on top of it.
QByteArray nestedGroups(int depth)
{
    return svgDrawing(QByteArray("<g>").repeated(depth) + "<rect width=\"1\" height=\"1\"/>" +
                      QByteArray("</g>").repeated(depth));
}

TEST(SvgCost, CountsElementsUseFanOutAndDepth)
{
    const struct {
        const char* what;
        QByteArray svg;
        bool within;
    } cases[] = {
        {"a few shapes", svgDrawing(R"(<rect width="10" height="10"/><circle r="4"/>)"), true},
        {"a symbol used a few times", test::svgUseFanOut(2, 10), true},
        {"nested <use> fan-out", test::svgUseFanOut(7, 10), false},
        {"<use> of its own group", svgDrawing(R"(<g id="a"><use xlink:href="#a"/></g>)"), false},
        {"<use> by plain href in a loop", svgDrawing(R"(<g id="a"><use href="#b"/></g><g id="b"><use href="#a"/></g>)"),
         false},
        {"nesting within the depth", nestedGroups(100), true},
        {"nesting past the depth", nestedGroups(300), false},
        {"malformed XML", QByteArray("<svg><g></svg>"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(svgWithinCost(c.svg), c.within) << c.what;

    // Three rects and the root make four elements, one over this limit.
    SvgLimits small;
    small.maxElements = 3;
    EXPECT_FALSE(svgWithinCost(svgDrawing("<rect/><rect/><rect/>"), small));
    // Back to the defaults, so that only the byte limit can refuse the next drawing; the root tag
    // alone is longer than 10 bytes.
    small = {};
    small.maxBytes = 10;
    EXPECT_FALSE(svgWithinCost(svgDrawing(""), small));
}

TEST(SvgPicture, DrawsWithinItsSideAndRefusesPastItsCost)
{
    // The longer side becomes 100, a scale of 100 / 40 = 2.5, so the height is 20 x 2.5 = 50. The
    // rect fills the drawing, so the centre pixel must be pure red.
    const QImage picture = drawSvgPicture(svgDrawing(R"(<rect width="40" height="20" fill="red"/>)"), 100);
    EXPECT_EQ(picture.size(), QSize(100, 50));
    EXPECT_EQ(picture.pixelColor(50, 25), QColor(Qt::red));
    // A null image is the one answer for a refused cost and for unreadable input alike.
    EXPECT_TRUE(drawSvgPicture(test::svgUseFanOut(7, 10)).isNull());
    EXPECT_TRUE(drawSvgPicture("not a drawing").isNull());
}

// Within its counted cost but slow to draw at full size (hundreds of large
// shapes in layers): the picture is as large as the time budget allows,
// or none.
TEST(SvgPicture, ASlowDrawingIsDrawnSmallerOrNotAtAll)
{
    const QByteArray layered = test::svgLayeredShapes(3, 10);
    // Checked first, so a smaller picture below can't be put down to a refused cost.
    ASSERT_TRUE(svgWithinCost(layered));
    const QImage picture = drawSvgPicture(layered);
    // A null image has width 0, so this accepts both outcomes.
    EXPECT_LT(picture.width(), kSvgPictureSide);
}

TEST(SvgPicture, FilesAndBytesDrawOffTheEventLoop)
{
    Executors executors;
    test::TempDir dir;
    const QString good = dir.write(QStringLiteral("good.svg"), svgDrawing(R"(<rect width="40" height="20"/>)"));
    const QString bomb = dir.write(QStringLiteral("bomb.svg"), test::svgUseFanOut(7, 10));
    // No side is passed, so the default applies to the width and the 2:1 shape halves it for the
    // height.
    EXPECT_EQ(test::runTask(drawSvgFileWithin(executors, good)).size(), QSize(kSvgPictureSide, kSvgPictureSide / 2));
    EXPECT_TRUE(test::runTask(drawSvgFileWithin(executors, bomb)).isNull());
    // A file that can't be read ends as a null image too, not as an exception.
    EXPECT_TRUE(test::runTask(drawSvgFileWithin(executors, dir.filePath(QStringLiteral("gone.svg")))).isNull());
    EXPECT_FALSE(test::runTask(drawSvgDataWithin(executors, svgDrawing("<circle r=\"5\"/>"))).isNull());
}

} // namespace
} // namespace orbvane
