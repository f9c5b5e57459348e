/*
 * Compares list rows drawn through AppListView's delegate with ListTile widgets showing the same
 * content, and checks row heights, header colour, thumbnail loading and text cutting. Each
 * TileCase goes two ways, through tileFor() into a widget and through makeRowModel() into a view;
 * rects are compared first, then grabbed pixels. The painter tests work without a view:
 * paintedRow() measures, lays out and paints straight onto an image. Tiles and views are children
 * of a KitStage page, so the stage is declared before them and outlives them.
 */
#include "core/concurrency/executors.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_list_view.h"
#include "features/widgets/file_name_text.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/list_tile_delegate.h"
#include "features/widgets/list_tile_painter.h"
#include "features/widgets/thumbnail_cache.h"
#include "tests/features/widgets/list_rows.h"
#include "tests/support/screens/kit_stage.h"
#include "tests/support/temp_dir.h"
#include "theme/theme_scope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QPainter>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QtMath>

#include <memory>
#include <ostream>

using namespace orbvane;

namespace orbvane {

// GoogleTest finds this overload by argument-dependent lookup, which is why it sits in namespace
// orbvane and not in the anonymous one below. A failed comparison then prints named rects such as
// "title(56,16 328x24)".
void PrintTo(const ListTileGeometry& geometry, std::ostream* out)
{
    const auto rect = [out](const char* name, const QRect& r) {
        *out << name << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ") ";
    };
    rect("tile", geometry.tile);
    rect("leading", geometry.leading);
    rect("title", geometry.title);
    rect("subtitle", geometry.subtitle);
    rect("trailing", geometry.trailing);
}

} // namespace orbvane
using orbvane::test::header;
using orbvane::test::item;
using orbvane::test::KitStage;
using orbvane::test::TestRow;

namespace {

struct TileCase {
    const char* name;
    TestRow row;
    // Kept outside the row because selection is not model data: the widget has it as a property,
    // while for a list row it is set in the view's selection model.
    bool selected = false;
};

TestRow withIcon(TestRow row, AppIcons::Name icon)
{
    row.icon = icon;
    return row;
}

QList<TileCase> tileCases()
{
    TestRow documents =
        withIcon(item(QStringLiteral("Документы"), QStringLiteral("12 файлов")), AppIcons::Name::Folder);
    documents.trailingText = QStringLiteral("2,4 МБ");
    TestRow arabic = item(QStringLiteral("الخوادم"), QStringLiteral("٣ خوادم"));
    arabic.trailingIcon = AppIcons::Name::ChevronRight;
    TestRow photo = item(QStringLiteral("photo.jpg"), QStringLiteral("1.2 MB"));
    // The comparison test gives its view no ThumbnailCache, so no picture can replace the
    // placeholder while the row is being compared.
    photo.thumbnailPath = QStringLiteral("/nonexistent/photo.jpg");
    TestRow disabled = withIcon(item(QStringLiteral("Kill switch")), AppIcons::Name::Power);
    disabled.enabled = false;
    return {
        {"one line with an icon", withIcon(item(QStringLiteral("Servers")), AppIcons::Name::ServerRack)},
        {"two lines, icon and trailing text", documents},
        {"Arabic text and a trailing icon", arabic},
        {"thumbnail placeholder", photo},
        {"title alone", item(QStringLiteral("Start with the system"))},
        {"selected", withIcon(item(QStringLiteral("Germany"), QStringLiteral("Frankfurt")), AppIcons::Name::Globe),
         true},
        {"disabled", disabled},
    };
}

// The widget tile showing ROW, as a screen would build it.
ListTile* tileFor(const TileCase& tileCase, QWidget* parent)
{
    const TestRow& row = tileCase.row;
    auto* tile = new ListTile(row.title, row.subtitle, parent);
    // The widget is given a finished icon, while the model hands the delegate only the icon's
    // name. Both routes have to end in the same pixels.
    if (row.icon)
        tile->setLeadingIcon(AppIcons::icon(*row.icon));
    // A null image gives the tile a leading image without a picture, the counterpart of the row's
    // placeholder.
    if (!row.thumbnailPath.isEmpty())
        tile->setLeadingImage(QImage());
    tile->setTrailingText(row.trailingText);
    if (row.trailingIcon)
        tile->setTrailingIcon(AppIcons::icon(*row.trailingIcon));
    tile->setEnabled(row.enabled);
    tile->setSelected(tileCase.selected);
    // Compared at rest: no focus layer on either side.
    tile->setFocusPolicy(Qt::NoFocus);
    return tile;
}

// Returns how many pixels differ, or -1 when the sizes do, so that a size mismatch also fails a
// check against 0. A 400x72 image against a 400x56 one gives -1; two of 400x72 with one changed
// pixel give 1. Both are read in one format, whatever format the grabs came in.
int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x)
            count += left.pixel(x, y) != right.pixel(x, y) ? 1 : 0;
    }
    return count;
}

// Stops at the first pixel that is not fully transparent. Two blank grabs would have no differing
// pixels, so the comparison needs this to show that something was painted. A background fill
// counts as ink too.
bool hasInk(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(argb.pixel(x, y)) != 0)
                return true;
        }
    }
    return false;
}

// Fills in by hand what the tests need to call the delegate outside a paint. The rect comes from
// the view's current layout, so the model must be set first, and the geometry too where positions
// matter. The option points to the view and must not outlive it.
QStyleOptionViewItem optionFor(const AppListView& view, const QModelIndex& index)
{
    QStyleOptionViewItem option;
    option.rect = view.visualRect(index);
    option.direction = view.layoutDirection();
    option.widget = &view;
    return option;
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The filter runs before the widget handles the event, so the count rises before the
        // picture is drawn. Returning false passes the event on; returning true would suppress the
        // painting itself.
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// The rect back in the start-to-end frame of TILE.
QRect logical(Qt::LayoutDirection direction, const QRect& tile, const QRect& rect)
{
    // Mirroring is its own inverse, so the call that places a rect right to left also brings it
    // back. In a 400 wide tile, a 24 wide rect at x 360 returns to x 16; left to right, the rect
    // stays as it is.
    return QStyle::visualRect(direction, tile, rect);
}

} // namespace

// A row of a list view is the ListTile widget showing the same content:
// the same rects, the same pixels, at both widths and in both directions.
TEST(ListTileDelegate, PaintsRowsExactlyAsListTileAtBothWidthsAndDirections)
{
    for (const int width : {400, 1200}) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            KitStage stage(AppTheme::light(), QSize(width, 400));
            stage.page().setLayoutDirection(direction);
            for (const TileCase& tileCase : tileCases()) {
                SCOPED_TRACE(testing::Message() << tileCase.name << " at " << width
                                                << (direction == Qt::RightToLeft ? " right to left" : ""));
                // The tile and the view are owned here although the page is their parent, so each
                // case removes its own before the next is built and before the stage goes. The
                // model is a child of the view and goes with it.
                std::unique_ptr<ListTile> tile(tileFor(tileCase, &stage.page()));
                // In page coordinates the tile starts at y 40 and the view covers 150 to 350,
                // which leaves y 390 free for the pointer.
                tile->setGeometry(0, 40, width, tile->heightForWidth(width));
                tile->show();
                auto view = std::make_unique<AppListView>(QStringLiteral("List"), &stage.page());
                view->setFocusPolicy(Qt::NoFocus);
                view->setModel(test::makeRowModel({tileCase.row}, view.get()));
                view->setGeometry(0, 150, width, 200);
                view->show();
                const QModelIndex index = view->model()->index(0, 0);
                if (tileCase.selected)
                    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
                // Compared at rest: the pointer over neither.
                QTest::mouseMove(&stage.window(), QPoint(width / 2, 390));
                // Delivers the pending show, layout and mouse events, so that the rects and grabs
                // below come from a settled state.
                QApplication::processEvents();

                const QRect row = view->visualRect(index);
                // The rect is in viewport coordinates, hence the origin at 0,0 although the view
                // itself sits at y 150. The full width also means that no frame or scroll bar
                // takes space from the row.
                EXPECT_EQ(row, QRect(0, 0, width, tile->height()));
                const ListTileGeometry fromTile = tile->tileGeometry();
                // The row is the first in its viewport, so both geometries start at 0,0 and can be
                // compared without shifting either.
                const ListTileGeometry fromRow = view->tileDelegate()->geometryOf(optionFor(*view, index), index);
                EXPECT_EQ(fromRow, fromTile);
                // The shared layout itself: start padding, icon gap, end
                // padding, measured from the start edge in either direction.
                const QRect tileRect = fromRow.tile;
                if (!fromRow.leading.isNull())
                    EXPECT_EQ(logical(direction, tileRect, fromRow.leading).left(), 16);
                // With a 24 wide icon the text starts at 16 + 24 + 16 = 56; with no leading part
                // it starts at 16.
                const int textStart = fromRow.leading.isNull() ? 16 : 16 + fromRow.leading.width() + 16;
                EXPECT_EQ(logical(direction, tileRect, fromRow.title).left(), textStart);
                // QRect::right() is the last column inside the rect, hence the extra 1: in a tile
                // 400 wide the trailing part ends at column 383, leaving columns 384 to 399 as
                // padding.
                if (!fromRow.trailing.isNull())
                    EXPECT_EQ(logical(direction, tileRect, fromRow.trailing).right(), width - 1 - 16);

                const QImage tileImage = tile->grab().toImage();
                // Grabs just the row's part of the viewport, so that the image has the size of the
                // tile's own grab.
                const QImage rowImage = view->viewport()->grab(row).toImage();
                EXPECT_TRUE(hasInk(rowImage));
                const int differing = differingPixels(tileImage, rowImage);
                EXPECT_EQ(differing, 0);
                // Both images are kept only on a mismatch, under the working directory, for
                // comparison by eye. The case "title alone" at 400 right to left gives
                // "tile-vs-row-title-alone-400-rtl-row.png" and its "-tile.png" partner.
                if (differing != 0) {
                    QDir().mkpath(QStringLiteral("screenshots/kit"));
                    const QString base = QStringLiteral("screenshots/kit/tile-vs-row-%1-%2-%3")
                                             .arg(QString::fromUtf8(tileCase.name).replace(' ', '-'))
                                             .arg(width)
                                             .arg(direction == Qt::RightToLeft ? "rtl" : "ltr");
                    tileImage.save(base + QStringLiteral("-tile.png"));
                    rowImage.save(base + QStringLiteral("-row.png"));
                }
            }
        }
    }
}

TEST(ListTileDelegate, RowHeightsFollowTheTileAndHeadersAreLabels)
{
    KitStage stage;
    TestRow trailingOnly = item(QStringLiteral("Sort"));
    trailingOnly.trailingIcon = AppIcons::Name::ExpandMore;
    // A subtitle raises the row from 56 to 72, a trailing icon leaves it at 56, and a header takes
    // 48 and cannot be selected.
    const struct {
        const char* name;
        TestRow row;
        int height;
        bool selectable;
    } cases[] = {
        {"title", item(QStringLiteral("Servers")), 56, true},
        {"title and subtitle", item(QStringLiteral("Servers"), QStringLiteral("3 servers")), 72, true},
        {"trailing icon", trailingOnly, 56, true},
        {"section header", header(QStringLiteral("Folders")), 48, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppListView view(QStringLiteral("List"), &stage.page());
        view.setModel(test::makeRowModel({c.row}, &view));
        const QModelIndex index = view.model()->index(0, 0);
        EXPECT_EQ(view.tileDelegate()->sizeHint(optionFor(view, index), index).height(), c.height);
        // The flags come from the model and the height from the delegate, so each case checks both
        // sides of the row's kind.
        EXPECT_EQ(index.flags().testFlag(Qt::ItemIsSelectable), c.selectable);
    }
}

TEST(ListTileDelegate, PaintsSectionHeadersInThePrimaryColour)
{
    KitStage stage(AppTheme::light(), QSize(400, 200));
    AppListView view(QStringLiteral("List"), &stage.page());
    view.setModel(
        test::makeRowModel({header(QStringLiteral("FOLDERS AND FILES")), item(QStringLiteral("Alpha"))}, &view));
    view.setGeometry(0, 0, 400, 200);
    view.show();
    QApplication::processEvents();
    // Only the header's rect is grabbed, which keeps the item below it out of the pixel count.
    const QRect headerRow = view.visualRect(view.model()->index(0, 0));
    EXPECT_EQ(headerRow.height(), 48);
    const QImage image = view.viewport()->grab(headerRow).toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor primary = stage.scope().theme().colors().primary;
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Smoothed glyph edges blend with the background, so a pixel counts when it is more
            // than half opaque and each channel lies within 23 of the primary colour. For a
            // channel value of 100 that means 77 to 123. More than 20 such pixels are required, so
            // a few chance matches do not pass.
            if (pixel.alpha() > 128 && qAbs(pixel.red() - primary.red()) < 24 &&
                qAbs(pixel.green() - primary.green()) < 24 && qAbs(pixel.blue() - primary.blue()) < 24)
                ++inked;
        }
    }
    EXPECT_GT(inked, 20);
}

// The row asks the cache, shows the placeholder, and repaints itself with
// the picture when it arrives.
TEST(ListTileDelegate, ShowsTheThumbnailOnceTheCacheHasLoadedIt)
{
    test::TempDir dir;
    // One solid colour keeps the centre pixel red however the thumbnail is scaled or cropped, and
    // PNG stores it without loss, so an exact colour can be expected.
    QImage red(300, 200, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(red.save(path));
    // Declaration order matters: locals are destroyed in reverse, so the view goes before the
    // cache it points to, and the cache before the executors it was built on.
    Executors executors({2, 2});
    ThumbnailCache cache(executors);

    KitStage stage(AppTheme::light(), QSize(400, 200));
    AppListView view(QStringLiteral("Photos"), &stage.page());
    view.setThumbnailCache(&cache);
    TestRow photo = item(QStringLiteral("red.png"), QStringLiteral("300 × 200"));
    photo.thumbnailPath = path;
    view.setModel(test::makeRowModel({photo}, &view));
    view.setGeometry(0, 0, 400, 200);
    // The counter and the spy are attached before show(), so neither the first paint nor a quick
    // load can be missed.
    PaintCounter counter(view.viewport());
    QSignalSpy ready(&cache, &ThumbnailCache::thumbnailReady);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 20000));
    const QModelIndex index = view.model()->index(0, 0);
    const QRect leading = view.tileDelegate()->geometryOf(optionFor(view, index), index).leading;
    // Grabs only the leading rect, so the middle is taken from the grab's own origin and not from
    // the viewport's.
    const auto centre = [&] {
        return view.viewport()->grab(leading).toImage().pixelColor(leading.width() / 2, leading.height() / 2);
    };
    // The first paint asked for it; the load ends off the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.count() == 1; }, 20000));
    const int paintsBefore = counter.paints;
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > paintsBefore; }, 20000));
    // grab() sends the viewport a paint event of its own, which the counter would see. The colour
    // is therefore read only after the wait for the row's own repaint.
    EXPECT_EQ(centre(), QColor(Qt::red));
    // The row has been painted again by now, and the count staying at 1 shows that those paints
    // have not brought a second thumbnailReady.
    EXPECT_EQ(ready.count(), 1);
}

namespace {

// CONTENT as a list row draws it in a tile WIDTH wide, on a blank image.
QImage paintedRow(const ListTilePainter& tiles, const ListTileContent& content, int width,
                  Qt::LayoutDirection direction)
{
    // The parts are measured for the same width and text flow that the geometry and the paint call
    // use. The height is fixed at 72 even for a title alone, which gives both images of a
    // comparison the same size.
    const ListTileParts parts = tiles.parts(content, width, ListTilePainter::TextFlow::Elide);
    const ListTileGeometry geometry = ListTileGeometry::compute(QRect(0, 0, width, 72), parts, direction);
    QImage image(width, 72, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without the fill two equal rows could differ in
    // their background.
    image.fill(Qt::white);
    QPainter painter(&image);
    tiles.paint(painter, geometry, content, ListTileState(), direction, ListTilePainter::TextFlow::Elide);
    return image;
}

} // namespace

// A row's title is cut exactly where the font's metrics cut it (a file
// name by FileNameText's rule): whole when it fits, however closely, and
// cut when trailing spaces or more letters overflow. Checked against the
// same row showing the already cut text, at widths around the text's own.
TEST(ListTilePainter, CutsTitlesExactlyWhereTheMetricsCutThem)
{
    const ListTilePainter tiles(AppTheme::light());
    // The fractional metrics measure the title's natural width, while QFontMetrics below makes the
    // expected cut at a whole pixel width.
    const QFontMetricsF advances(tiles.titleFont());
    const QFontMetrics metrics(tiles.titleFont());
    const struct {
        const char* name;
        QString title;
        bool isName;
        Qt::LayoutDirection direction;
    } cases[] = {
        {"Latin", QStringLiteral("Document 00012.pdf"), false, Qt::LeftToRight},
        {"a last letter that overhangs", QStringLiteral("Staff of"), false, Qt::LeftToRight},
        {"trailing spaces", QStringLiteral("Report   "), false, Qt::LeftToRight},
        {"Arabic", QStringLiteral("الخوادم المفضلة"), false, Qt::RightToLeft},
        {"a file name right to left", QStringLiteral("report-2026-final.pdf"), true, Qt::RightToLeft},
    };
    for (const auto& c : cases) {
        const int textStart = 16 + 24 + 16;
        const int own = qCeil(advances.horizontalAdvance(c.title));
        // Covers 16 widths around the rounded up natural width, from clearly too narrow to just
        // wide enough: an advance of 120.3 gives 121 and the range 109 to 124.
        for (int titleWidth = own - 12; titleWidth <= own + 3; ++titleWidth) {
            SCOPED_TRACE(testing::Message() << c.name << " in " << titleWidth << " px");
            ListTileContent whole;
            whole.leadingIcon = QVariant::fromValue(AppIcons::Name::File);
            whole.title = c.title;
            whole.titleIsName = c.isName;
            // Works back from the title's width to the tile's: a title of 121 needs 56 + 121 + 16
            // = 193.
            const int width = textStart + titleWidth + 16;
            const ListTileParts parts = tiles.parts(whole, width, ListTilePainter::TextFlow::Elide);
            // The expected text is cut for titleWidth, so the comparison means something only if
            // the layout leaves the title exactly that much.
            ASSERT_EQ(ListTileGeometry::textWidth(width, parts), titleWidth);
            ListTileContent cut = whole;
            if (c.isName) {
                // Already isolated and cut: the row shows it as it is.
                cut.title = FileNameText::elided(c.title, metrics, titleWidth);
                cut.titleIsName = false;
            } else {
                cut.title = metrics.elidedText(c.title, Qt::ElideRight, titleWidth);
            }
            // Both rows go through the same painter and differ only in their title fields, so a
            // differing pixel points to the cut and not to the icon or the padding.
            EXPECT_EQ(differingPixels(paintedRow(tiles, whole, width, c.direction),
                                      paintedRow(tiles, cut, width, c.direction)),
                      0);
        }
    }
}

// A trailing text (a size, a count) takes its whole width, rounded up: a
// size is never cut to "123 …" by a fraction of a pixel.
TEST(ListTilePainter, TrailingTextsKeepTheirWholeWidth)
{
    const ListTilePainter tiles(AppTheme::light());
    const QFontMetricsF advances(tiles.trailingFont());
    // Steps through sizes from 12 to 1196, two to four digits long, so that the text widths vary
    // in their fractions.
    for (int size = 12; size < 1200; size += 37) {
        ListTileContent content;
        content.title = QStringLiteral("Document.pdf");
        content.trailingText = QStringLiteral("%1 KB").arg(size);
        SCOPED_TRACE(content.trailingText.toStdString());
        const ListTileParts parts = tiles.parts(content, 400, ListTilePainter::TextFlow::Elide);
        // The width is held against the fractional advance: for 45.3, a width of 46 passes and 45
        // fails.
        EXPECT_GE(parts.trailing.width(), advances.horizontalAdvance(content.trailingText));
    }
}
