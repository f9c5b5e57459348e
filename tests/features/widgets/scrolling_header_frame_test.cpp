// A header over a list scrolls with it as one page: it goes first on the
// way down, comes back at the list's top, and never covers the list.
#include "features/widgets/scrolling_header_frame.h"
#include "tests/support/screens/kit_stage.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::KitStage;

constexpr int kHeaderHeight = 200;

class ScrollingHeaderFrameTest : public ::testing::Test {
protected:
    ScrollingHeaderFrameTest()
    {
        header = new QWidget;
        header->setFixedHeight(kHeaderHeight);
        button = new QPushButton(QStringLiteral("In the header"), header);
        button->setGeometry(10, 120, 100, 30);
        list = new QListWidget;
        for (int i = 0; i < 200; ++i)
            list->addItem(QStringLiteral("Row %1").arg(i));
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        frame = new ScrollingHeaderFrame(header, list, list, &stage.page());
        frame->setGeometry(0, 0, 400, 500);
        frame->show();
        stage.window().show();
        stage.window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&stage.window()));
        QCoreApplication::processEvents();
    }

    QScrollBar* bar() const { return list->verticalScrollBar(); }

    // The list fills the frame under the header's visible part: nothing of
    // one covers the other, nothing of the list is below the frame.
    void expectTiled() const
    {
        EXPECT_EQ(header->geometry().bottom() + 1, list->geometry().top());
        EXPECT_EQ(list->geometry().bottom(), frame->rect().bottom());
        EXPECT_EQ(header->geometry().top(), -frame->headerOffset());
    }

    void wheel(QWidget* target, int notches)
    {
        const QPoint at = target->rect().center();
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, notches * QWheelEvent::DefaultDeltasPerStep),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
        QCoreApplication::processEvents();
    }

    KitStage stage{AppTheme::light(), QSize(400, 500)};
    QWidget* header;
    QPushButton* button;
    QListWidget* list;
    ScrollingHeaderFrame* frame;
};

TEST_F(ScrollingHeaderFrameTest, ScrollingDownTakesTheHeaderAwayFirst)
{
    expectTiled();
    EXPECT_EQ(frame->headerOffset(), 0);
    EXPECT_EQ(list->height(), 500 - kHeaderHeight);
    // The list asked to move 120: the header goes up by that, the list's
    // rows stay where they were on the screen, moving with it.
    const int rowTop = list->viewport()->mapTo(frame, list->visualItemRect(list->item(0)).topLeft()).y();
    bar()->setValue(120);
    EXPECT_EQ(frame->headerOffset(), 120);
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_EQ(list->viewport()->mapTo(frame, list->visualItemRect(list->item(0)).topLeft()).y(), rowTop - 120);
    expectTiled();
    // Past the header's height the list scrolls itself.
    bar()->setValue(300);
    EXPECT_EQ(frame->headerOffset(), kHeaderHeight);
    EXPECT_EQ(bar()->value(), 300 - (kHeaderHeight - 120));
    EXPECT_EQ(list->height(), 500);
    expectTiled();
}

TEST_F(ScrollingHeaderFrameTest, TheWheelAtTheTopTheKeyboardAndTheFocusBringTheHeaderBack)
{
    frame->scrollPage(kHeaderHeight + 200);
    ASSERT_EQ(frame->headerOffset(), kHeaderHeight);
    ASSERT_EQ(bar()->value(), 200);
    // Turning up: the list first, the header only once the list is at its
    // top.
    wheel(list->viewport(), 20);
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_EQ(frame->headerOffset(), kHeaderHeight);
    wheel(list->viewport(), 1);
    EXPECT_GT(frame->headerOffset(), 0);
    EXPECT_LT(frame->headerOffset(), kHeaderHeight);
    expectTiled();
    wheel(list->viewport(), 20);
    EXPECT_EQ(frame->headerOffset(), 0);
    // The wheel over the header (which its controls pass on to the frame)
    // scrolls the page down too.
    wheel(frame, -1);
    EXPECT_GT(frame->headerOffset(), 0);
    expectTiled();

    // Home (the list reaching its top not by the wheel) shows the page's top.
    frame->scrollPage(kHeaderHeight + 200);
    bar()->setValue(0);
    EXPECT_EQ(frame->headerOffset(), 0);

    // The focus going to a control of the header shows it.
    frame->scrollPage(kHeaderHeight + 200);
    list->setFocus();
    button->setFocus();
    EXPECT_LE(frame->headerOffset(), button->y());
    EXPECT_GE(button->mapTo(frame, QPoint(0, 0)).y(), 0);
    expectTiled();
}

TEST_F(ScrollingHeaderFrameTest, AHeaderThatChangesHeightIsPlacedAgain)
{
    frame->scrollPage(50);
    header->setFixedHeight(80);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->headerOffset(), 50);
    expectTiled();
    header->setFixedHeight(30);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->headerOffset(), 30);
    expectTiled();
    header->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(list->geometry(), frame->rect());
}

// The frame asks for the header's width only while the header shows: a
// folded header (a wide panel at larger type) leaves a narrow window narrow.
TEST_F(ScrollingHeaderFrameTest, AFoldedHeaderAsksForNoWidth)
{
    auto* row = new QHBoxLayout(header);
    auto* wide = new QWidget;
    wide->setMinimumWidth(700);
    row->addWidget(wide);
    wide->show();
    EXPECT_GE(frame->minimumSizeHint().width(), 700);
    header->hide();
    EXPECT_EQ(frame->minimumSizeHint().width(), list->minimumSizeHint().width());
}

} // namespace
} // namespace orbvane
