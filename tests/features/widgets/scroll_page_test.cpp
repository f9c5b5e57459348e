// The kit's scrolling page: it fills the screen that holds it, its app bar
// has the title, and its column keeps the padding and the width cap and is
// centred in a wide window.
#include "features/widgets/app_bar.h"
#include "features/widgets/scroll_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace orbvane;

namespace {

TEST(ScrollPage, FillsItsScreenAndCentresTheCappedColumn)
{
    struct Case {
        int width;
        int maxWidth;
        // The column's expected width.
        int column;
    };
    const Case cases[] = {
        {400, 640, 400 - 2 * 16},
        {1200, 640, 640},
        {1200, 300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        QWidget screen;
        screen.resize(c.width, 600);
        auto* page = new ScrollPage(QStringLiteral("Settings"),
                                    {.maxWidth = c.maxWidth, .padding = QMargins(16, 8, 16, 8), .spacing = 4}, &screen);
        page->column()->addWidget(new QLabel(QStringLiteral("row"), page->columnWidget()));
        screen.show();
        QApplication::processEvents();

        EXPECT_EQ(page->geometry(), screen.rect());
        EXPECT_EQ(page->bar()->title(), QStringLiteral("Settings"));
        EXPECT_EQ(page->column()->spacing(), 4);
        EXPECT_EQ(page->scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        const QWidget* column = page->columnWidget();
        const int viewport = page->scrollArea()->viewport()->width();
        EXPECT_EQ(column->width(), std::min(c.column, viewport - 32));
        EXPECT_EQ(column->y(), 8);
        const int left = column->x();
        const int right = viewport - column->x() - column->width();
        EXPECT_GE(left, 16);
        EXPECT_LE(std::abs(left - right), 1);
    }
}

} // namespace
