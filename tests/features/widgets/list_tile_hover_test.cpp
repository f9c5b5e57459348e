// A list tile's hover tint follows the pointer, also when scrolling moves
// the tile rather than the pointer moving.
#include "features/widgets/list_tile.h"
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

using test::KitStage;
// A tile drawn hovered while the pointer is over it loses the tint once
// scrolling carries it away from the pointer, without the pointer moving.
TEST(ListTileHover, TheTintGoesWhenScrollingCarriesTheTileAway)
{
    KitStage stage(AppTheme::light(), QSize(400, 300));
    auto* scroll = new QScrollArea(&stage.page());
    scroll->setGeometry(0, 0, 400, 300);
    scroll->setWidgetResizable(true);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(0);
    QList<ListTile*> tiles;
    for (int i = 0; i < 12; ++i) {
        tiles.append(new ListTile(QStringLiteral("Row %1").arg(i), QString(), column));
        layout->addWidget(tiles.last());
    }
    scroll->setWidget(column);
    stage.window().show();
    QCoreApplication::processEvents();
    ListTile* first = tiles.first();
    const QImage plain = first->grab().toImage();
    const QPoint pointer = first->mapToGlobal(first->rect().center());
    QCursor::setPos(pointer);
    QEnterEvent enter(first->rect().center(), first->rect().center(), pointer);
    QApplication::sendEvent(first, &enter);
    first->setAttribute(Qt::WA_UnderMouse, true);
    ASSERT_NE(first->grab().toImage(), plain) << "the hovered tint shows";
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_FALSE(first->rect().contains(first->mapFromGlobal(QCursor::pos())));
    EXPECT_EQ(first->grab().toImage(), plain);
}

} // namespace
} // namespace orbvane
