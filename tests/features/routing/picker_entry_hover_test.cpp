// A picker's row in a bottom sheet loses its hover tint once scrolling (by
// the wheel, the keys or the scroll bar) carries it away from a resting
// pointer.
#include "features/routing/picker_entry_tile.h"
#include "features/widgets/bottom_sheet.h"
#include "tests/support/screens/kit_stage.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

TEST(PickerEntryHover, TheTintGoesWhenTheSheetScrollsTheRowAway)
{
    test::KitStage stage(AppTheme::light(), QSize(400, 400));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(0);
    QList<PickerEntryTile*> rows;
    // Thirty rows make the content taller than the sheet can show in a 400 pixel window; the check
    // on the scroll bar's maximum below guards that.
    for (int i = 0; i < 30; ++i) {
        PickerEntry entry;
        entry.id = QString::number(i);
        entry.title = QStringLiteral("Server %1").arg(i);
        rows.append(new PickerEntryTile(entry, false, content));
        column->addWidget(rows.last());
    }
    auto* sheet = new BottomSheet(&stage.page(), content);
    stage.window().show();
    sheet->open();
    QCoreApplication::processEvents();
    auto* scroll = sheet->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);

    PickerEntryTile* first = rows.first();
    // Taken before any hover, this picture is the reference for both comparisons below.
    const QImage plain = first->grab().toImage();
    const QPoint pointer = first->mapToGlobal(first->rect().center());
    QCursor::setPos(pointer);
    // Cursor position, enter event and under-mouse flag are all set by hand, so the row counts as
    // hovered without waiting for the window system to notice the pointer.
    QEnterEvent enter(first->rect().center(), first->rect().center(), pointer);
    QApplication::sendEvent(first, &enter);
    first->setAttribute(Qt::WA_UnderMouse, true);
    ASSERT_NE(first->grab().toImage(), plain) << "the hovered tint shows";
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    // Confirms the premise first: the cursor has not moved, yet the row is no longer under it. The
    // test sends no leave event, so the tint has to go as a result of the scrolling alone.
    EXPECT_FALSE(first->rect().contains(first->mapFromGlobal(QCursor::pos())));
    EXPECT_EQ(first->grab().toImage(), plain);
}

} // namespace
} // namespace orbvane
