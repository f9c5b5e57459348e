// Runs inside xvfb.sh (QT_QPA_PLATFORM=xcb): the floating buttons with the
// real desktop (Qt's screens, the X server's image, XTest).
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "runner/overlays/floating_buttons.h"
#include "runner/overlays/overlay_controller.h"
#include "runner/overlays/screenshot_overlay_controller.h"
#include "runner/overlays/x11_desktop.h"
#include "runner/runner_defaults.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbvane;
using orbvane::test::TempDir;

namespace {

// The members are built in the order below and destroyed in reverse, so the buttons go before the
// channel, messenger, defaults and folder they were given. They are built before SetUp() runs, so
// even a skipped test creates them.
class FloatingButtonsX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (run through xvfb.sh)";
    }

    TempDir dir;
    RunnerDefaults defaults{dir.filePath(QStringLiteral("runner.json"))};
    InProcessMessenger messenger;
    MethodChannel vpnPlatform{QStringLiteral("orbvane/vpn"), messenger.platformEnd()};
    FloatingButtons buttons{messenger.platformEnd(), vpnPlatform, defaults, {}};
};

} // namespace

TEST_F(FloatingButtonsX11Test, AnUnchangedListKeepsTheSameWindows)
{
    const QVariantMap call{
        {QStringLiteral("enabled"), true},
        {QStringLiteral("targets"),
         QVariantList{QVariantMap{{QStringLiteral("n"), 1}, {QStringLiteral("clientId"), QStringLiteral("c1")}},
                      QVariantMap{{QStringLiteral("n"), 2}, {QStringLiteral("clientId"), QStringLiteral("c2")}}}}};
    buttons.handle(QStringLiteral("setFloatingOverlay"), call);
    // The panels need not exist when handle() returns; waiting keeps the event loop running until
    // they do.
    ASSERT_TRUE(QTest::qWaitFor([this] { return buttons.vpn().panels().size() == 2; }, 60000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(buttons.vpn().panels()[1], 60000));
    // Native window ids show whether a panel kept its window; a count of panels alone would miss a
    // rebuild.
    const WId first = buttons.vpn().panels()[0]->winId();
    const WId second = buttons.vpn().panels()[1]->winId();
    const QPoint place = buttons.vpn().panels()[1]->pos();
    buttons.handle(QStringLiteral("setFloatingOverlay"), call);
    // Gives delayed work time to run, so that a late rebuild would still be noticed below.
    QTest::qWait(200);
    ASSERT_EQ(buttons.vpn().panels().size(), 2U);
    EXPECT_EQ(buttons.vpn().panels()[0]->winId(), first);
    EXPECT_EQ(buttons.vpn().panels()[1]->winId(), second);
    EXPECT_EQ(buttons.vpn().panels()[1]->pos(), place);
}

TEST_F(FloatingButtonsX11Test, ALongScreenshotScrollsTheWindowUnderTheCentreAndStitchesIt)
{
    ASSERT_TRUE(X11Desktop::hasXTest());
    QListWidget list;
    // Each row has its own number and a bar of one to seven signs: row 6 gets seven, row 7 gets
    // one. Neighbouring rows therefore look different, and 500 of them are far taller than the
    // window, which leaves room to scroll.
    for (int row = 1; row <= 500; ++row)
        list.addItem(QStringLiteral("Row %1 — %2").arg(row).arg(QString(row % 7 + 1, QChar(u'#'))));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A 600 by 600 window placed around the middle of the screen, so the list lies under the
    // centre point.
    list.setGeometry(QRect(0, 0, 600, 600).translated(screen.center() - QPoint(300, 300)));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, 60000));

    const QString slot = dir.filePath(QStringLiteral("Slot"));
    buttons.handle(QStringLiteral("setScreenshotOverlay"),
                   QVariantMap{{QStringLiteral("enabled"), true},
                               {QStringLiteral("targets"),
                                QVariantList{QVariantMap{{QStringLiteral("n"), 1},
                                                         {QStringLiteral("clientId"), QStringLiteral("s1")},
                                                         {QStringLiteral("path"), slot}}}}});
    ASSERT_TRUE(QTest::qWaitFor([this] { return buttons.screenshot().panels().size() == 1; }, 60000));
    buttons.screenshot().captureLong(buttons.screenshot().targets()[0]);
    // Checked before events run again, so the wait below really waits for a capture that has
    // begun.
    ASSERT_TRUE(buttons.screenshot().busy());
    // At most 20 grabs 0.6 s apart; a loaded machine may take much longer.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !buttons.screenshot().busy(); }, 300000));
    const QStringList files = QDir(slot + QStringLiteral("/#notes")).entryList(QDir::Files);
    // One file for the whole run, not one for each grab.
    ASSERT_EQ(files.size(), 1);
    // Reads the size without decoding the image. An unreadable file gives an invalid size, and the
    // width check fails.
    const QSize size = QImageReader(slot + QStringLiteral("/#notes/") + files[0]).size();
    // The picture spans the full screen width, although the list is just 600 wide.
    EXPECT_EQ(size.width(), screen.width());
    // The list moved: more than one screen was kept.
    EXPECT_GT(size.height(), screen.height() + 200);
    // The bar starts at 0, so a higher value proves that the scrolling reached this list.
    EXPECT_GT(list.verticalScrollBar()->value(), 0);
}
