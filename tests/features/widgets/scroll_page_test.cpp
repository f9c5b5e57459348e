// The kit's page: it fills the screen that holds it, its app bar has the
// title, and its column keeps the padding and the width cap and is centred
// in a wide window; a filled page's column takes the height under the bar.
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

// A page whose list scrolls itself: no scroll area around the column,
// which reaches from under the bar to the bottom padding, whatever the
// height of what it holds.
TEST(ScrollPage, AFilledPageGivesItsColumnTheHeightUnderTheBar)
{
    for (const int width : {400, 1200}) {
        SCOPED_TRACE(width);
        QWidget screen;
        screen.resize(width, 600);
        auto* page = new ScrollPage(
            QStringLiteral("Servers"),
            {.body = ScrollPage::Body::filled, .maxWidth = 640, .padding = QMargins(16, 0, 16, 16)}, &screen);
        page->column()->addWidget(new QLabel(QStringLiteral("row"), page->columnWidget()), 1);
        screen.show();
        QApplication::processEvents();

        EXPECT_EQ(page->scrollArea(), nullptr);
        EXPECT_EQ(page->geometry(), screen.rect());
        const QWidget* column = page->columnWidget();
        const QPoint top = column->mapTo(page, QPoint(0, 0));
        EXPECT_EQ(top.y(), page->bar()->geometry().bottom() + 1);
        EXPECT_EQ(top.y() + column->height(), 600 - 16);
        EXPECT_EQ(column->width(), std::min(640, width - 32));
        EXPECT_LE(std::abs(top.x() - (width - top.x() - column->width())), 1);
    }
}

} // namespace
