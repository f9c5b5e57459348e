// The file manager's tiles and rows as they are painted: the folder icons in
// the primary colour, the selection marks, the shared folder's link, the
// tile's shape, and the grid and bar the page lays them out in.
#include "features/filebrowser/folder_browser_screen.h"
#include "features/filebrowser/folder_row_delegate.h"
#include "features/filebrowser/folder_tile_delegate.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_list_view.h"
#include "features/widgets/browser_item_roles.h"
#include "features/widgets/row_list_model.h"
#include "tests/support/screens/screen_stage.h"
#include "theme/app_theme.h"
#include "theme/theme_scope.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace orbvane {
namespace {

constexpr int kTileWaitMs = 10000;

struct TileEntryLook {
    AppIcons::Name icon = AppIcons::Name::Folder;
    bool accent = true;
    BrowserItemMark mark = BrowserItemMark::none;
    bool shared = false;
};

QStandardItem* tileEntryItem(const TileEntryLook& look)
{
    auto* item = new QStandardItem;
    item->setData(QStringLiteral("Holiday photos"), TitleRole);
    item->setData(QVariant::fromValue(look.icon), LeadingIconRole);
    item->setData(look.mark == BrowserItemMark::none ? QVariant::fromValue(AppIcons::Name::MoreVert) : QVariant(),
                  TrailingIconRole);
    item->setData(int(look.mark), BrowserMarkRole);
    item->setData(look.accent, BrowserAccentRole);
    item->setData(look.shared, BrowserSharedRole);
    item->setData(true, BrowserMeasuredRole);
    return item;
}

// The cell of DELEGATE for LOOK painted into an image of SIZE.
QImage paintTileEntry(QStyledItemDelegate& delegate, const TileEntryLook& look, QSize size,
                      Qt::LayoutDirection direction, const AppTheme& theme = AppTheme::light())
{
    QStandardItemModel model;
    model.appendRow(tileEntryItem(look));
    QImage image(size, QImage::Format_ARGB32);
    image.fill(theme.colors().surface);
    QPainter painter(&image);
    QWidget host;
    ThemeScope scope(host, theme);
    QStyleOptionViewItem option;
    option.widget = &host;
    option.rect = QRect(QPoint(0, 0), size);
    option.direction = direction;
    option.state = QStyle::State_Enabled;
    delegate.paint(&painter, option, model.index(0, 0));
    return image;
}

bool nearColor(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
}

int tilePixelsOf(const QImage& image, const QRect& area, QColor color)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += nearColor(image.pixelColor(x, y), color) ? 1 : 0;
    }
    return count;
}

TEST(FolderTileDelegate, TilesAreTheirWidthOverZeroPointEightTwoTall)
{
    FolderTileDelegate tiles;
    for (const int width : {60, 118, 130}) {
        tiles.setTileWidth(width);
        const QSize tile = tiles.tileSize();
        EXPECT_NEAR(double(tile.width()) / tile.height(), FolderTileDelegate::kAspect, 0.01) << width;
        EXPECT_EQ(tiles.sizeHint({}, {}), tile + QSize(FolderTileDelegate::kGap, FolderTileDelegate::kGap));
        const auto geometry =
            tiles.geometryOf(QRect(QPoint(0, 0), tiles.sizeHint({}, {})), Qt::LeftToRight, AppTheme::light());
        EXPECT_EQ(geometry.tile.size(), tile);
        EXPECT_TRUE(geometry.tile.contains(geometry.card) && geometry.tile.contains(geometry.name)) << width;
        EXPECT_LT(geometry.card.bottom(), geometry.name.top()) << width;
    }
}

// What each kind of tile draws where: the folder icon in the primary
// colour (a file's not), the check mark and the border of a selected tile,
// the empty circle of an unselected one, the link badge of a shared folder
// in the start corner, all mirrored right to left.
TEST(FolderTileDelegate, PaintsIconsMarksAndBadgesWhereTheyBelong)
{
    const ColorScheme colors = AppTheme::light().colors();
    FolderTileDelegate tiles;
    tiles.setTileWidth(118);
    const QSize cell = tiles.sizeHint({}, {});
    struct Case {
        const char* what;
        TileEntryLook look;
        Qt::LayoutDirection direction;
        bool primaryIcon;
        bool checkInCorner;
        bool badge;
    };
    const Case cases[] = {
        {"folder", {AppIcons::Name::Folder, true, BrowserItemMark::none, false}, Qt::LeftToRight, true, false, false},
        {"file", {AppIcons::Name::Document, false, BrowserItemMark::none, false}, Qt::LeftToRight, false, false, false},
        {"selected file",
         {AppIcons::Name::File, false, BrowserItemMark::selected, false},
         Qt::LeftToRight,
         false,
         true,
         false},
        {"unselected",
         {AppIcons::Name::File, false, BrowserItemMark::unselected, true},
         Qt::LeftToRight,
         false,
         false,
         false},
        {"shared", {AppIcons::Name::Folder, true, BrowserItemMark::none, true}, Qt::LeftToRight, true, false, true},
        {"shared rtl", {AppIcons::Name::Folder, true, BrowserItemMark::none, true}, Qt::RightToLeft, true, false, true},
        {"selected rtl",
         {AppIcons::Name::Folder, true, BrowserItemMark::selected, false},
         Qt::RightToLeft,
         true,
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = paintTileEntry(tiles, c.look, cell, c.direction);
        const auto geometry = tiles.geometryOf(QRect(QPoint(0, 0), cell), c.direction, AppTheme::light());
        QRect middle(0, 0, 30, 30);
        middle.moveCenter(geometry.card.center());
        EXPECT_EQ(tilePixelsOf(image, middle, colors.primary) > 20, c.primaryIcon);
        EXPECT_EQ(tilePixelsOf(image, geometry.corner, colors.primary) > 20, c.checkInCorner);
        const QRect edge(geometry.card.left(), geometry.card.center().y() - 10, 2, 20);
        EXPECT_EQ(tilePixelsOf(image, edge, colors.primary) > 30, c.look.mark == BrowserItemMark::selected);
        EXPECT_EQ(tilePixelsOf(image, geometry.badge, colors.primaryContainer) > 20, c.badge);
        // The mark or the menu sits at the end of the top edge, the badge at
        // the start of the bottom edge.
        const bool rtl = c.direction == Qt::RightToLeft;
        EXPECT_EQ(geometry.corner.center().x() > geometry.card.center().x(), !rtl);
        EXPECT_EQ(geometry.badge.center().x() < geometry.card.center().x(), !rtl);
    }
    // The empty circle is white on the dark theme's cards too.
    const AppTheme dark = AppTheme::dark();
    const QImage image =
        paintTileEntry(tiles, {AppIcons::Name::File, false, BrowserItemMark::unselected}, cell, Qt::LeftToRight, dark);
    const auto geometry = tiles.geometryOf(QRect(QPoint(0, 0), cell), Qt::LeftToRight, dark);
    EXPECT_GT(tilePixelsOf(image, geometry.corner, dark.colors().onSurface), 20);
}

// A row: the folder icon in the primary colour, the selected row on the
// primary container with a check mark, a shared folder's link before the
// menu (mirrored right to left), and a second line kept while measuring.
TEST(FolderRowDelegate, PaintsMarksAndTheSharedFoldersLink)
{
    const ColorScheme colors = AppTheme::light().colors();
    FolderRowDelegate rows;
    const QSize size(400, 72);
    const QRect row(QPoint(0, 0), size);
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "rtl" : "ltr");
        const bool rtl = direction == Qt::RightToLeft;
        const QRect start(rtl ? size.width() - 56 : 0, 0, 56, size.height());

        const QImage folder = paintTileEntry(rows, {AppIcons::Name::Folder, true}, size, direction);
        EXPECT_GT(tilePixelsOf(folder, start, colors.primary), 20);
        EXPECT_EQ(tilePixelsOf(folder, FolderRowDelegate::linkArea(row, direction), colors.primary), 0);

        const QImage shared =
            paintTileEntry(rows, {AppIcons::Name::Folder, true, BrowserItemMark::none, true}, size, direction);
        EXPECT_GT(tilePixelsOf(shared, FolderRowDelegate::linkArea(row, direction), colors.primary), 20);
        EXPECT_GT(tilePixelsOf(shared, FolderRowDelegate::menuArea(row, direction), colors.onSurfaceVariant), 10);

        const QImage selected = paintTileEntry(
            rows, {AppIcons::Name::CheckCircle, false, BrowserItemMark::selected, true}, size, direction);
        EXPECT_GT(tilePixelsOf(selected, row, colors.primaryContainer), size.width() * size.height() / 2);
        EXPECT_GT(tilePixelsOf(selected, start, colors.primary), 20);
        // No link button in selection mode.
        EXPECT_EQ(tilePixelsOf(selected, FolderRowDelegate::linkArea(row, direction), colors.primary), 0);
    }
    QStandardItemModel model;
    model.appendRow(tileEntryItem({}));
    EXPECT_EQ(rows.sizeHint(QStyleOptionViewItem(), model.index(0, 0)).height(), ListTileGeometry::minimumHeight(true));
}

// The page lays the tiles out in columns of at most 130 px, 12 px apart
// with a margin of 12, each 0.82 as wide as tall; the bar's title keeps
// room at a phone's width.
TEST(FolderBrowserScreen, GridColumnsGapsAndTheBarTitleAtEveryWidth)
{
    for (const int width : {400, 1000, 1200}) {
        SCOPED_TRACE(width);
        test::ScreenStage stage;
        test::ScreenStage::Seed seed;
        for (int i = 0; i < 12; ++i)
            seed.file(QStringLiteral("Folder number %1 with a long name/a.txt").arg(i), QStringLiteral("a"));
        stage.seed(seed);
        stage.open(QStringLiteral("/folder-browser"), {width, 800, false, QStringLiteral("en")});
        auto* screen = qobject_cast<FolderBrowserScreen*>(stage.screen());
        ASSERT_NE(screen, nullptr);
        FolderBrowserModel& model = screen->model();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !model.state().loading && model.state().rows.size() == 12; }, kTileWaitMs));
        stage.settle();
        ASSERT_TRUE(model.state().grid);
        const QMap<int, QRect> rects = screen->tileRects();
        ASSERT_GE(rects.size(), 3);
        const QRect first = rects.value(0);
        const QRect second = rects.value(1);
        EXPECT_LE(first.width(), 130);
        EXPECT_NEAR(double(first.width()) / first.height(), 0.82, 0.01);
        EXPECT_EQ(second.top(), first.top());
        EXPECT_EQ(second.left() - first.right() - 1, 12);
        const QRect viewport(screen->list()->viewport()->mapToGlobal(QPoint(0, 0)), screen->list()->viewport()->size());
        EXPECT_EQ(first.left() - screen->list()->mapToGlobal(QPoint(0, 0)).x(), 12);
        EXPECT_EQ(first.top() - viewport.top(), 6);

        model.openDir(model.state().rows.first().entry.path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.state().loading; }, kTileWaitMs));
        stage.settle();
        const auto* title = screen->findChild<QLabel*>(QStringLiteral("appBarTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("Folder number 0 with a long name"));
        EXPECT_GE(title->width(), 60);
    }
}

// Turning the wheel towards the top while the list is there pulls it: the
// third notch reads the folder again (the watch's timers stand still here).
TEST(FolderBrowserScreen, PullingPastTheTopReadsTheFolderAgain)
{
    test::ScreenStage stage;
    stage.seed(test::ScreenStage::Seed().file(QStringLiteral("a.txt"), QStringLiteral("a")));
    stage.open(QStringLiteral("/folder-browser"), {1000, 700, false, QStringLiteral("en")});
    auto* screen = qobject_cast<FolderBrowserScreen*>(stage.screen());
    ASSERT_NE(screen, nullptr);
    FolderBrowserModel& model = screen->model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.state().loading && model.state().rows.size() == 1; }, kTileWaitMs));
    QFile added(model.state().rootPath + QStringLiteral("/b.txt"));
    ASSERT_TRUE(added.open(QIODevice::WriteOnly));
    added.close();
    QWidget* viewport = screen->list()->viewport();
    const auto turn = [&](int delta) {
        const QPointF at(viewport->rect().center());
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        stage.settle();
    };
    turn(120);
    turn(-120);
    turn(120);
    turn(120);
    // Two notches since the turn away: not yet.
    EXPECT_FALSE(QTest::qWaitFor([&] { return model.state().rows.size() == 2; }, 300));
    turn(120);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.state().rows.size() == 2; }, kTileWaitMs));
}

} // namespace
} // namespace orbvane
