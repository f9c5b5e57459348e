/*
 * Drives AppListView with synthetic key, mouse and context-menu events and checks the current row,
 * the selected rows and the signals that come out. rows() supplies one fixed list, so the tests
 * can write row numbers out by hand, and the fixture shows a focused view of it on a KitStage
 * page. Keyboard tests on that view call startAt() first to put the current row and the selection
 * in a known place, while the table of key cases builds a separate view for each case. The
 * geometry checks depend on the 400 by 300 size and on events having been processed before
 * anything is measured.
 */
#include "features/widgets/app_list_view.h"
#include "tests/features/widgets/list_rows.h"
#include "tests/support/screens/kit_stage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <vector>

using namespace orbvane;
using orbvane::test::header;
using orbvane::test::item;
using orbvane::test::KitStage;
using orbvane::test::TestRow;

namespace {

// 0 Folders (header), 1 Alpha, 2 Beta, 3 Bravo, 4 Files (header),
// 5 Charlie, 6 Delta (disabled), 7 Echo, then 8.. filler rows.
QList<TestRow> rows()
{
    // Built apart from the list because the flag has to be cleared before the row is copied in.
    TestRow delta = item(QStringLiteral("Delta"));
    delta.enabled = false;
    QList<TestRow> list{header(QStringLiteral("Folders")),
                        item(QStringLiteral("Alpha")),
                        item(QStringLiteral("Beta")),
                        item(QStringLiteral("Bravo")),
                        header(QStringLiteral("Files")),
                        item(QStringLiteral("Charlie")),
                        delta,
                        item(QStringLiteral("Echo"))};
    // Thirty fillers bring the list to 38 rows, so the last one is row 37, the number the End
    // cases expect. Their titles start with Z and so never compete with the B, BR and D type-ahead
    // cases.
    for (int i = 0; i < 30; ++i)
        list.append(item(QStringLiteral("Zulu %1").arg(i, 2, 10, QLatin1Char('0'))));
    return list;
}

// One key press of a case. The modifiers default to none, so {Qt::Key_Home} is a complete entry.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

class AppListViewTest : public testing::Test {
protected:
    // The view is a child of the stage's page, so _stage has to be declared, and so built, before
    // _view. Destruction runs the other way round, and the view leaves the page before the page
    // goes.
    AppListViewTest() : _stage(AppTheme::light(), QSize(400, 300)), _view(QStringLiteral("Files"), &_stage.page())
    {
        // Type-ahead joins keys typed within this interval; generous, so a
        // slow machine still types one word.
        _interval = QApplication::keyboardInputInterval();
        // The interval belongs to the whole application. The old value is kept so that the
        // destructor can put it back, or later tests would run with ten seconds.
        QApplication::setKeyboardInputInterval(10000);
        _view.setModel(test::makeRowModel(rows(), &_view));
        _view.setGeometry(0, 0, 400, 300);
        _view.show();
        _view.setFocus();
        // Lets showing, layout and focus take effect before a test measures rows or sends keys.
        QApplication::processEvents();
    }
    ~AppListViewTest() override { QApplication::setKeyboardInputInterval(_interval); }

    // Makes the row current and the only one selected, whatever an earlier step had left selected.
    void startAt(int row)
    {
        _view.setCurrentIndex(_view.model()->index(row, 0));
        _view.selectionModel()->select(_view.currentIndex(), QItemSelectionModel::ClearAndSelect);
    }

    KitStage _stage;
    AppListView _view;
    int _interval = 0;
};

} // namespace

TEST_F(AppListViewTest, MovesAndSelectsWithTheKeyboardSkippingHeadersAndDisabledRows)
{
    const struct {
        const char* name;
        int start;
        std::vector<Key> keys;
        // Both results are given as row numbers of rows(). The selection is compared as a list, so
        // the order counts and selectedRows() has to return it ascending.
        int current;
        QList<int> selected;
    } cases[] = {
        {"Home skips the first header", 7, {{Qt::Key_Home}}, 1, {1}},
        {"End", 1, {{Qt::Key_End}}, 37, {37}},
        {"Down over a header", 3, {{Qt::Key_Down}}, 5, {5}},
        {"Down over a disabled row", 5, {{Qt::Key_Down}}, 7, {7}},
        {"Up over a header", 5, {{Qt::Key_Up}}, 3, {3}},
        {"type-ahead, one letter", 7, {{Qt::Key_B}}, 2, {2}},
        {"type-ahead, two letters", 7, {{Qt::Key_B}, {Qt::Key_R}}, 3, {3}},
        {"type-ahead skips a disabled row", 1, {{Qt::Key_D}}, 1, {1}},
        {"Shift extends", 1, {{Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_Down, Qt::ShiftModifier}}, 3, {1, 2, 3}},
        {"Shift+End selects to the end", 33, {{Qt::Key_End, Qt::ShiftModifier}}, 37, {33, 34, 35, 36, 37}},
        {"Ctrl moves without selecting, Ctrl+Space adds",
         1,
         {{Qt::Key_Down, Qt::ControlModifier},
          {Qt::Key_Down, Qt::ControlModifier},
          {Qt::Key_Space, Qt::ControlModifier}},
         3,
         {1, 3}},
    };
    // Leaves the view of each case as the only list showing on the page, free to take the focus.
    _view.hide();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh list each time: no anchor or typed text left from before.
        AppListView view(QStringLiteral("Files"), &_stage.page());
        view.setModel(test::makeRowModel(rows(), &view));
        view.setGeometry(0, 0, 400, 300);
        view.show();
        view.setFocus();
        // Setting the current index also selects it here. The Ctrl case depends on that: row 1 is
        // selected at the start, two Ctrl+Down presses reach row 3 and leave {1}, and Ctrl+Space
        // makes it {1, 3}.
        view.setCurrentIndex(view.model()->index(c.start, 0));
        for (const Key& key : c.keys)
            QTest::keyClick(&view, key.key, key.modifiers);
        EXPECT_EQ(view.currentRow(), c.current);
        EXPECT_EQ(view.selectedRows(), c.selected);
    }
}

TEST_F(AppListViewTest, PageDownAndUpMoveByAboutAScreenful)
{
    startAt(1);
    QTest::keyClick(&_view, Qt::Key_PageDown);
    const int afterDown = _view.currentRow();
    // 300 pixels of 56-high rows: four to six rows further.
    EXPECT_GE(afterDown, 5);
    // Row 5 is four rows on from row 1 and six rows on would be row 7, so the upper bound leaves
    // two rows of slack.
    EXPECT_LE(afterDown, 9);
    // The list has to scroll along with the current row. A partly visible row is enough.
    EXPECT_TRUE(_view.viewport()->rect().intersects(_view.visualRect(_view.currentIndex())));
    QTest::keyClick(&_view, Qt::Key_PageUp);
    EXPECT_LT(_view.currentRow(), afterDown);
}

TEST_F(AppListViewTest, ReturnActivatesAndTheMenuKeyAsksForTheCurrentRowsMenu)
{
    // Both signals carry the row as their first argument. The menu signal adds the place for the
    // menu, in global coordinates.
    QSignalSpy activated(&_view, &AppListView::rowActivated);
    QSignalSpy menu(&_view, &AppListView::contextMenuRequested);
    startAt(2);
    QTest::keyClick(&_view, Qt::Key_Return);
    // The keypad's Enter is a key code of its own, apart from Return, and has to activate as well.
    QTest::keyClick(&_view, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(activated.count(), 2);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 2);
    QTest::keyClick(&_view, Qt::Key_Menu);
    QTest::keyClick(&_view, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(menu.count(), 2);
    EXPECT_EQ(menu.at(0).at(0).toInt(), 2);
    // visualRect() is in viewport coordinates and the signal's point is global, so the corner is
    // mapped while the size stays as it is.
    const QRect row(_view.viewport()->mapToGlobal(_view.visualRect(_view.currentIndex()).topLeft()),
                    _view.visualRect(_view.currentIndex()).size());
    EXPECT_TRUE(row.contains(menu.at(0).at(1).toPoint()));
    // A keyboard context-menu event that the window system sends after the
    // key (while it is down) asks nothing more; one on its own does.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
    // Press and release are sent separately because keyClick() does both at once and leaves no gap
    // in which to deliver the context-menu event.
    QApplication::sendEvent(&_view, &press);
    QContextMenuEvent following(QContextMenuEvent::Keyboard, QPoint(0, 0));
    QApplication::sendEvent(&_view, &following);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Menu, Qt::NoModifier);
    QApplication::sendEvent(&_view, &release);
    // Two requests from before and one for this press. The event that came while the key was down
    // adds none.
    EXPECT_EQ(menu.count(), 3);
    // The key is up again by now, so the same kind of event counts, which it would not if the
    // release had left the key marked as down.
    QContextMenuEvent alone(QContextMenuEvent::Keyboard, QPoint(0, 0));
    QApplication::sendEvent(&_view, &alone);
    EXPECT_EQ(menu.count(), 4);
}

TEST_F(AppListViewTest, ATapActivatesARowUnlessItOnlySelects)
{
    QSignalSpy activated(&_view, &AppListView::rowActivated);
    // Worked out anew at each call, in the viewport coordinates that mouseClick() expects.
    const auto centreOf = [this](int row) { return _view.visualRect(_view.model()->index(row, 0)).center(); };
    QTest::mouseClick(_view.viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(3));
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 3);
    // None of these three clicks may activate: the first holds Shift and only selects, the second
    // lands on a header and the third on a disabled row.
    QTest::mouseClick(_view.viewport(), Qt::LeftButton, Qt::ShiftModifier, centreOf(5));
    QTest::mouseClick(_view.viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(0));
    QTest::mouseClick(_view.viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(6));
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(_view.accessibleName(), QStringLiteral("Files"));
}

TEST_F(AppListViewTest, TheGridShowsTheSameRowsAsCells)
{
    _view.setPresentation(AppListView::Presentation::Grid);
    QApplication::processEvents();
    const QRect first = _view.visualRect(_view.model()->index(1, 0));
    const QRect second = _view.visualRect(_view.model()->index(2, 0));
    // Side by side, each a thumbnail with a line of title under it.
    EXPECT_EQ(first.top(), second.top());
    EXPECT_GT(first.height(), 96);
    startAt(1);
    // Right goes to the neighbouring cell, which is the next row of the model, so row 1 leads to
    // row 2.
    QTest::keyClick(&_view, Qt::Key_Right);
    EXPECT_EQ(_view.currentRow(), 2);
    EXPECT_FALSE(_stage.grab(QStringLiteral("list-grid")).isNull());
    // Going back has to restore the fixed row height, with nothing of the cell size left over.
    _view.setPresentation(AppListView::Presentation::List);
    QApplication::processEvents();
    EXPECT_EQ(_view.visualRect(_view.model()->index(1, 0)).height(), 56);
    EXPECT_FALSE(_stage.grab(QStringLiteral("list-rows")).isNull());
}
