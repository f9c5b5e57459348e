// The file lists' one item model: updates as removals, insertions and moves
// with every key found at its row, the selection in the one selection model
// the view shows, what selection mode does to marks and icons, and where
// the pointer and a band land among the items.
#include "features/widgets/app_list_view.h"
#include "features/widgets/browser_item_model.h"
#include "features/widgets/browser_item_rects.h"
#include "features/widgets/browser_item_roles.h"
#include "features/widgets/row_list_model.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// Key and title are the same string. The folder and trailing icons are set so that the selection
// mode test can see the first replaced and the second disappear.
BrowserItem itemOf(const QString& key, const QString& subtitle = QString())
{
    BrowserItem item;
    item.key = key;
    item.title = key;
    item.subtitle = subtitle;
    item.icon = AppIcons::Name::Folder;
    item.trailingIcon = AppIcons::Name::MoreVert;
    return item;
}

QList<BrowserItem> itemsOf(const QStringList& keys)
{
    QList<BrowserItem> items;
    for (const QString& key : keys)
        items.append(itemOf(key));
    return items;
}

// Reads the keys through index() and KeyRole, as a view would, so this covers the role as well as
// the order of the rows.
QStringList keysOf(const BrowserItemModel& model)
{
    QStringList keys;
    for (int row = 0; row < model.rowCount(); ++row)
        keys.append(model.index(row).data(KeyRole).toString());
    return keys;
}

// Returns the keys in row order, not in the order in which they were selected.
QStringList selectedKeys(const BrowserItemModel& model)
{
    QStringList keys;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.selection()->isSelected(model.index(row)))
            keys.append(model.item(row).key);
    }
    return keys;
}

// One model goes through all the listings, so each case is an update of the one before. From e, d,
// z, b, a to d, x, a, y, for example, e, z and b have to go, d and a stay, and x and y come in
// between and after them.
TEST(BrowserItemModel, UpdatesInPlaceAndFindsEveryKeyAtItsRow)
{
    struct Case {
        const char* what;
        QStringList next;
    };
    const Case cases[] = {
        {"first listing", {"a", "b", "c", "d", "e"}},
        {"one gone from the middle", {"a", "b", "d", "e"}},
        {"one added at the front", {"z", "a", "b", "d", "e"}},
        {"reordered", {"e", "d", "z", "b", "a"}},
        {"some gone, some new", {"d", "x", "a", "y"}},
        {"emptied", {}},
        {"listed again", {"p", "q"}},
    };
    BrowserItemModel model;
    // Watches the model's signals throughout and, in Fatal mode, ends the run as soon as an
    // announced insertion, removal or move does not match the rows.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A reset would make an attached view drop its current row and selection, so every step, even
    // emptying the list, has to be done without one.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.setItems(itemsOf(c.next));
        EXPECT_EQ(keysOf(model), c.next);
        // The lookup by key has to agree with the rows after each update, also for rows that only
        // shifted because others came or went.
        for (int row = 0; row < c.next.size(); ++row)
            EXPECT_EQ(model.rowOfKey(c.next.at(row)), row);
        EXPECT_EQ(model.rowOfKey(QStringLiteral("gone")), -1);
    }
    EXPECT_EQ(resets.count(), 0);
}

TEST(BrowserItemModel, AChangedItemIsReadAgainAndTheSelectionFollowsItsKey)
{
    BrowserItemModel model;
    model.setItems(itemsOf({"a", "b", "c"}));
    // No item has the key "missing", so it is passed over and only "c" ends up selected.
    model.setSelection(true, {"c", "missing"});
    EXPECT_EQ(selectedKeys(model), QStringList{"c"});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Here "c" moves from row 2 to row 0 and gains a subtitle, while "a" and "b" shift down with
    // their content unchanged.
    QList<BrowserItem> next = {itemOf("c", "3 items"), itemOf("a"), itemOf("b")};
    model.setItems(next);
    EXPECT_EQ(selectedKeys(model), QStringList{"c"}) << "a move keeps the row selected";
    EXPECT_EQ(model.index(0).data(SubtitleRole).toString(), "3 items");
    // One signal for the one item whose content differs. Items that merely moved are not announced
    // as changed.
    EXPECT_EQ(changed.count(), 1);
}

// In selection mode rows show a mark (and, where marks replace icons, a
// check circle or an empty one in place of the icon) and no trailing icon.
TEST(BrowserItemModel, SelectionModeShowsMarks)
{
    // One row of the table sets the two switches and gives what a selected and an unselected item
    // then show.
    struct Case {
        bool selecting;
        bool marksReplaceIcons;
        BrowserItemMark markOfSelected;
        AppIcons::Name iconOfSelected;
        AppIcons::Name iconOfOther;
        bool trailing;
    };
    const Case cases[] = {
        {false, true, BrowserItemMark::none, AppIcons::Name::Folder, AppIcons::Name::Folder, true},
        {true, true, BrowserItemMark::selected, AppIcons::Name::CheckCircle, AppIcons::Name::RadioUnchecked, false},
        {true, false, BrowserItemMark::selected, AppIcons::Name::Folder, AppIcons::Name::Folder, false},
    };
    for (const Case& c : cases) {
        BrowserItemModel model;
        model.setItems(itemsOf({"a", "b"}));
        model.setMarksReplaceIcons(c.marksReplaceIcons);
        // With selection mode off no key is passed. The first case shows that marksReplaceIcons
        // alone changes nothing: both icons stay Folder until the mode is on.
        model.setSelection(c.selecting, c.selecting ? QStringList{"a"} : QStringList());
        const QModelIndex selected = model.index(0);
        const QModelIndex other = model.index(1);
        EXPECT_EQ(BrowserItemMark(selected.data(BrowserMarkRole).toInt()), c.markOfSelected);
        // The other row is not without a mark in selection mode: it has the unselected one, which
        // is different from none.
        EXPECT_EQ(BrowserItemMark(other.data(BrowserMarkRole).toInt()),
                  c.selecting ? BrowserItemMark::unselected : BrowserItemMark::none);
        EXPECT_EQ(selected.data(LeadingIconRole).value<AppIcons::Name>(), c.iconOfSelected);
        EXPECT_EQ(other.data(LeadingIconRole).value<AppIcons::Name>(), c.iconOfOther);
        // An invalid variant is how the model says that there is no trailing icon.
        EXPECT_EQ(selected.data(TrailingIconRole).isValid(), c.trailing);
    }
}

TEST(BrowserItemModel, TheViewShowsTheModelsOwnSelection)
{
    BrowserItemModel model;
    AppListView view(QStringLiteral("files"));
    // With NoSelection, clicks in the view leave the selection alone, so what the view shows as
    // selected comes from setSelection() on the model.
    view.setSelectionMode(QAbstractItemView::NoSelection);
    view.setModel(&model, model.selection());
    // It has to be the same object. With a selection model of its own the view would not see what
    // setSelection() does.
    EXPECT_EQ(view.selectionModel(), model.selection());
    // The items arrive after the view was attached, so the view has to learn of them from the
    // model's signals.
    model.setItems(itemsOf({"a", "b", "c"}));
    model.setSelection(true, {"b", "c"});
    EXPECT_EQ(view.selectedRows(), (QList<int>{1, 2}));
    // Leaving selection mode with no keys has to clear what was selected.
    model.setSelection(false, {});
    EXPECT_TRUE(view.selectedRows().isEmpty());
}

TEST(BrowserItemModel, APdfTileAsksForItsPictureAsItIsShown)
{
    BrowserItemModel model;
    BrowserItem pdf = itemOf("doc.pdf");
    pdf.picturePath = QStringLiteral("/files/doc.pdf");
    pdf.pdfPicture = true;
    BrowserItem photo = itemOf("photo.png");
    photo.picturePath = QStringLiteral("/files/photo.png");
    model.setItems({pdf, photo});
    QStringList asked;
    // Notes each path it is asked for and answers with a fixed picture, which shows both when the
    // model asks and that it passes the answer on.
    model.setPictureSource([&asked](const QString& path) {
        asked.append(path);
        return QStringLiteral("/cache/1.jpg");
    });
    EXPECT_EQ(model.index(0).data(ThumbnailPathRole).toString(), "/cache/1.jpg");
    // A picture file is its own thumbnail, so its path comes back unchanged and the source is not
    // asked.
    EXPECT_EQ(model.index(1).data(ThumbnailPathRole).toString(), "/files/photo.png");
    // Exactly one request: none was made when the items or the source were set, only when row 0's
    // thumbnail was read.
    EXPECT_EQ(asked, QStringList{"/files/doc.pdf"});
}

// --- where the pointer and a band land -------------------------------------------------

// A column of 100 × 50 items from (0, 0).
BrowserItemRects columnOf(int count)
{
    QMap<int, QRect> rects;
    for (int i = 0; i < count; ++i)
        rects.insert(i, QRect(0, i * 50, 100, 50));
    return BrowserItemRects(rects);
}

// Row 1 covers y from 50 to 99. The point (0, 50) on the shared edge therefore belongs to row 1
// and (99, 49) is the last pixel of row 0, while x = 100 and y = 200 are just outside the column.
TEST(BrowserItemRects, HitTestIsLeftTopInclusive)
{
    const BrowserItemRects column = columnOf(4);
    EXPECT_EQ(column.rowAt(QPoint(0, 50)), 1);
    EXPECT_EQ(column.rowAt(QPoint(99, 49)), 0);
    EXPECT_EQ(column.rowAt(QPoint(100, 10)), std::nullopt);
    EXPECT_EQ(column.rowAt(QPoint(10, 200)), std::nullopt);
}

// In the second case the band reaches down to y = 101, one pixel into row 2, which starts at 100,
// and stops short of row 3 at 150. In the third it ends at y = 50, where row 1 begins, so merely
// touching that edge does not count.
TEST(BrowserItemRects, BandCoversStrictOverlapsOnly)
{
    struct Case {
        QPoint from;
        QPoint to;
        QList<int> rows;
    };
    const Case cases[] = {
        {QPoint(120, 0), QPoint(100, 100), {}},       // on the right edge only
        {QPoint(120, 0), QPoint(99, 101), {0, 1, 2}}, // one pixel in
        {QPoint(99, 50), QPoint(120, 0), {0}},        // drawn the other way
        {QPoint(-20, 200), QPoint(0, 0), {}},         // the band's right edge on the left one
    };
    const BrowserItemRects column = columnOf(4);
    for (const Case& c : cases)
        EXPECT_EQ(column.rowsUnder(spannedRect(c.from, c.to)), c.rows) << c.to.x() << "," << c.to.y();
}

} // namespace
} // namespace orbvane
