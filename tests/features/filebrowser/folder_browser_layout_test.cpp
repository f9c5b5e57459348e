// The file manager's page in a small window: the listing gets the room, the
// panels over it scroll away with it, and nothing floats over a tile; in a
// right-to-left page names keep their own direction and stand by their icons.
#include "features/filebrowser/folder_browser_screen.h"

#include "features/shell/root_view.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_list_view.h"
#include "features/widgets/heading_label.h"
#include "tests/support/screens/screen_stage.h"
#include "tests/support/test_paths.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace orbvane {
namespace {

constexpr int kLayoutWaitMs = 10000;

nlohmann::ordered_json layoutFixture()
{
    QFile file(QString::fromStdString(test::sourceDir()) +
               QStringLiteral("/features/filebrowser/folder_browser_fixture.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return nlohmann::ordered_json::parse(file.readAll().toStdString());
}

class FolderBrowserLayoutTest : public ::testing::Test {
protected:
    FolderBrowserScreen& open(int width, int height, const QString& language = QStringLiteral("en"))
    {
        stage.seed(layoutFixture());
        stage.open(QStringLiteral("/folder-browser"), {width, height, false, language});
        auto* screen = qobject_cast<FolderBrowserScreen*>(stage.screen());
        EXPECT_NE(screen, nullptr);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !screen->model().state().loading && screen->model().state().rows.size() == 40; },
            kLayoutWaitMs));
        stage.settle();
        return *screen;
    }

    // The tiles wholly in sight: inside the list's viewport and the window.
    static QList<QRect> tilesInSight(const FolderBrowserScreen& screen)
    {
        const QWidget* viewport = screen.list()->viewport();
        const QRect window(screen.window()->mapToGlobal(QPoint(0, 0)), screen.window()->size());
        const QRect visible = QRect(viewport->mapToGlobal(QPoint(0, 0)), viewport->size()) & window;
        QList<QRect> tiles;
        for (const QRect& tile : screen.tileRects())
            if (visible.contains(tile))
                tiles.append(tile);
        return tiles;
    }

    static int rowsOf(const QList<QRect>& tiles)
    {
        QSet<int> tops;
        for (const QRect& tile : tiles)
            tops.insert(tile.top());
        return int(tops.size());
    }

    test::ScreenStage stage;
};

class FolderBrowserSizesTest : public FolderBrowserLayoutTest, public ::testing::WithParamInterface<QSize> {};

TEST_P(FolderBrowserSizesTest, TheWindowShowsFourRowsOfTilesAndNothingOverThem)
{
    FolderBrowserScreen& screen = open(GetParam().width(), GetParam().height());
    ASSERT_TRUE(screen.model().state().grid);
    ASSERT_TRUE(screen.model().state().sections.contains(QStringLiteral("remote-access")));
    const QList<QRect> tiles = tilesInSight(screen);
    EXPECT_GE(rowsOf(tiles), 4);
    const auto* add = screen.findChild<AppButton*>(QStringLiteral("folderAdd"));
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isVisible());
    const QRect addRect(add->mapToGlobal(QPoint(0, 0)), add->size());
    const QWidget* viewport = screen.list()->viewport();
    const QRect listing(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    for (const QRect& tile : screen.tileRects())
        EXPECT_FALSE(addRect.intersects(tile & listing)) << "the add button covers a tile";
}

INSTANTIATE_TEST_SUITE_P(Windows, FolderBrowserSizesTest,
                         ::testing::Values(QSize(900, 640), QSize(1200, 800), QSize(400, 800)));

// The columns of IMAGE where something is drawn on its background (the
// colour of its first pixel): the first and the last.
std::pair<int, int> layoutInkColumns(const QImage& image)
{
    const QRgb background = image.pixel(0, 0);
    int first = image.width();
    int last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAbs(qGray(image.pixel(x, y)) - qGray(background)) > 40) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

TEST_F(FolderBrowserLayoutTest, ARightToLeftShareSheetKeepsALatinFolderNameByItsIcon)
{
    FolderBrowserScreen& screen = open(900, 640, QStringLiteral("ar"));
    ASSERT_TRUE(screen.open(QStringLiteral("share:Documents")));
    HeadingLabel* title = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (title = stage.view().findChild<HeadingLabel*>(QStringLiteral("shareSheetTitle"))) != nullptr; },
        kLayoutWaitMs));
    stage.settle();
    ASSERT_EQ(title->text(), QStringLiteral("Documents"));
    // The icon stands at the line's start, on the right: the name's last
    // column of ink is next to it, not across the sheet.
    QImage image(title->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).drawPixmap(0, 0, title->grab());
    const auto [first, last] = layoutInkColumns(image);
    ASSERT_GE(last, 0);
    EXPECT_GE(last, title->width() - title->fontMetrics().averageCharWidth() * 2) << first << " " << title->width();
}

} // namespace
} // namespace orbvane
