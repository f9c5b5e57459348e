/*
 * Puts a tray controller on the platform end of an in-process messenger and checks its icon,
 * tooltip, menu and clicks from outside. The toggle entry travels as a method call through the
 * messenger into `calls`, while raising the window goes through an injected callback into
 * `raisedVia`. Showing and hiding take effect on the event loop, so a test has to process events
 * after setVisible() before it looks at item(). Status, ownership and clicks act on an item that
 * is already shown. The last test drops the fixture and drives the same controller through
 * VpnChannel, with method calls and a status signal.
 */
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "runner/login_item.h"
#include "runner/runner_defaults.h"
#include "runner/tray_controller.h"
#include "runner/vpn_channel.h"
#include "tests/runner/support/runner_test_support.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbvane;
using orbvane::test::layoutUnder;
using orbvane::test::TempDir;

namespace {

// Milliseconds. Kept short so that a wait of kInterval * 3 = 180 ms is well past the point where a
// single click is decided.
constexpr int kInterval = 60;

// Records the app's calls on "orbvane/tray" and the window raises.
class TrayControllerTest : public ::testing::Test {
protected:
    TrayControllerTest()
    {
        // The null answer is enough, because the tests look only at the names recorded here.
        app.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
            calls.append(call.method);
            co_return QVariant();
        });
        tray.setVisible(true);
        // Creates the item: without this pass tray.item() would still be null in the tests that
        // use it straight away.
        QCoreApplication::processEvents();
    }
    ~TrayControllerTest() override
    {
        // This body runs before the members are destroyed, so an open menu is closed while its
        // controller still exists.
        if (tray.openMenu())
            tray.openMenu()->close();
    }

    // Needs an open menu, since openMenu() is used without a check. Separators get a visible mark
    // so that their position is compared too.
    QStringList menuTexts() const
    {
        QStringList texts;
        for (QAction* action : tray.openMenu()->actions())
            texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
        return texts;
    }

    // Declaration order matters: the messenger is built before the two ends that use it, and both
    // lists before the controller whose callbacks fill them.
    InProcessMessenger messenger;
    MethodChannel app{QStringLiteral("orbvane/tray"), messenger.appEnd()};
    QStringList calls;
    QStringList raisedVia;
    TrayController tray{messenger.platformEnd(),
                        {.raiseWindow = [this](MethodChannel& via) { raisedVia.append(via.name()); },
                         .doubleClickInterval = [] { return kInterval; }}};
};

// One row of the look table: the first two fields are set on the controller, the other three are
// what it must then show.
struct LookCase {
    const char* status;
    bool ownedByOther;
    QColor colour;
    const char* toolTip;
    const char* toggle;
};

} // namespace

TEST_F(TrayControllerTest, StatusAndOwnershipChooseColourTooltipAndMenu)
{
    const char* off = "Halvora Connect — отключено";
    const char* other = "Halvora Connect — VPN подключён под другим аккаунтом";
    // Ownership by another account overrides colour and tooltip but not the toggle: "connected"
    // with ownedByOther is grey, yet still offers "Отключить". Words outside the known four look
    // like "disconnected", and the match is case-sensitive, so "Connected" is grey.
    const LookCase cases[] = {
        {"connected", false, TrayController::kGreen, "Halvora Connect — подключено", "Отключить"},
        {"connecting", false, TrayController::kOrange, "Halvora Connect — подключение…", "Подключить"},
        {"error", false, TrayController::kRed, "Halvora Connect — ошибка", "Подключить"},
        {"disconnected", false, TrayController::kGrey, off, "Подключить"},
        {"paused", false, TrayController::kGrey, off, "Подключить"},
        {"Connected", false, TrayController::kGrey, off, "Подключить"},
        {"", false, TrayController::kGrey, off, "Подключить"},
        {"connected", true, TrayController::kGrey, other, "Отключить"},
        {"connecting", true, TrayController::kGrey, other, "Подключить"},
        {"error", true, TrayController::kGrey, other, "Подключить"},
        {"disconnected", true, TrayController::kGrey, other, "Подключить"},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(std::string(c.status) + (c.ownedByOther ? " owned by other" : ""));
        // Both inputs are set in each row because the controller is shared and would otherwise
        // keep the value of the row before.
        tray.setStatus(QString::fromUtf8(c.status));
        tray.setOwnedByOther(c.ownedByOther);
        EXPECT_EQ(tray.colour(), c.colour);
        EXPECT_EQ(tray.item()->toolTip(), QString::fromUtf8(c.toolTip));
        // The item's image is the shield in that colour.
        const QImage icon = tray.item()->icon().pixmap(18, 18).toImage();
        // The centre of the 18-pixel image lies inside the shield, the corner outside it, so a
        // plain filled square would fail the alpha check.
        EXPECT_EQ(icon.pixelColor(9, 9), c.colour);
        EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0);
        // The menu of the row before has not been closed, so the texts below also require that a
        // new click shows the new status.
        tray.onActivated(QSystemTrayIcon::Context);
        ASSERT_TRUE(tray.openMenu());
        EXPECT_EQ(menuTexts(), (QStringList{QString::fromUtf8(c.toggle), QStringLiteral("Открыть Halvora Connect"),
                                            QStringLiteral("---"), QStringLiteral("Выход")}));
    }
    // Still the menu of the last row. Its last entry is "Выход".
    EXPECT_EQ(tray.openMenu()->actions().last()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

TEST_F(TrayControllerTest, TheShieldFollowsItsOutline)
{
    // Drawn at 18 pixels so that one pixel equals one unit of the outline.
    const QImage shield = TrayController::shield(TrayController::kGreen, 18).toImage();
    // In the 18-point square, y down: the top point is at (9, 1.7), the
    // shoulders at (3, 4.3) and (15, 4.3), the bottom tip at (9, 16.3).
    EXPECT_EQ(shield.pixelColor(9, 3), TrayController::kGreen);
    // This pixel spans x from 4 to 5 and the next one 13 to 14, mirror images about the middle at
    // x = 9.
    EXPECT_EQ(shield.pixelColor(4, 6), TrayController::kGreen);
    EXPECT_EQ(shield.pixelColor(13, 6), TrayController::kGreen);
    EXPECT_EQ(shield.pixelColor(9, 13), TrayController::kGreen);
    // Outside the left slope: a straight line from the top point to the shoulder is at about y =
    // 3.4 when x = 5, and this pixel ends at y = 3.
    EXPECT_EQ(shield.pixelColor(4, 2).alpha(), 0);
    EXPECT_EQ(shield.pixelColor(9, 0).alpha(), 0);
    EXPECT_EQ(shield.pixelColor(1, 9).alpha(), 0);
    EXPECT_EQ(shield.pixelColor(3, 15).alpha(), 0);
    EXPECT_EQ(shield.pixelColor(15, 15).alpha(), 0);

    // Kept for a look: the four states and the menu.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("screenshots")));
    // Four cells of 40 pixels. Each 36-pixel shield has a margin of 2, so they start at x = 2, 42,
    // 82 and 122 and the last ends at 158 of 160.
    QImage strip(4 * 40, 40, QImage::Format_ARGB32);
    strip.fill(QColor(0x30, 0x30, 0x30));
    QPainter painter(&strip);
    int x = 2;
    for (const QColor& colour :
         {TrayController::kGreen, TrayController::kOrange, TrayController::kRed, TrayController::kGrey}) {
        painter.drawPixmap(x, 2, TrayController::shield(colour, 36));
        x += 40;
    }
    // Painting is ended by hand because the painter is still in scope when the strip is saved.
    painter.end();
    EXPECT_TRUE(strip.save(QStringLiteral("screenshots/tray_icons.png")));
    tray.setStatus(QStringLiteral("connected"));
    tray.onActivated(QSystemTrayIcon::Context);
    ASSERT_TRUE(tray.openMenu());
    EXPECT_TRUE(tray.openMenu()->grab().save(QStringLiteral("screenshots/tray_menu.png")));
}

TEST_F(TrayControllerTest, ClicksAreToldApartByTheDoubleClickInterval)
{
    // A single click opens the menu only once the interval has passed.
    tray.onActivated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(tray.openMenu(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([this] { return tray.openMenu() != nullptr; }, 1000));
    tray.openMenu()->close();
    // The first menu has to be gone before the next part, which expects no open menu.
    QCoreApplication::processEvents();

    // A double click reports its first click too: the window comes
    // forward through "orbvane/tray" and no menu opens.
    tray.onActivated(QSystemTrayIcon::Trigger);
    tray.onActivated(QSystemTrayIcon::DoubleClick);
    // Three intervals: had the double click not cancelled the waiting single click, its menu would
    // be open by now.
    QTest::qWait(kInterval * 3);
    EXPECT_EQ(tray.openMenu(), nullptr);
    EXPECT_EQ(raisedVia, QStringList{QStringLiteral("orbvane/tray")});

    // A right click opens it at once.
    tray.onActivated(QSystemTrayIcon::Context);
    EXPECT_NE(tray.openMenu(), nullptr);
    // Waits again to show that a right click brings no late raise. The one entry is from the
    // double click above.
    QTest::qWait(kInterval * 3);
    EXPECT_EQ(raisedVia.size(), 1);
}

TEST_F(TrayControllerTest, MenuActionsCallTheApp)
{
    tray.onActivated(QSystemTrayIcon::Context);
    ASSERT_TRUE(tray.openMenu());
    // Entries go by position: 0 is the toggle, 1 opens the window, 2 is the separator and 3 quits.
    tray.openMenu()->actions().at(0)->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, QStringList{QStringLiteral("toggle")});
    tray.onActivated(QSystemTrayIcon::Context);
    tray.openMenu()->actions().at(1)->trigger();
    // No event pass is needed here, since the raise is recorded by the callback and not sent
    // through the messenger.
    EXPECT_EQ(raisedVia, QStringList{QStringLiteral("orbvane/tray")});
}

TEST_F(TrayControllerTest, TheItemIsShownOnceAndKeepsTheLatestStateWhileHidden)
{
    QSystemTrayIcon* item = tray.item();
    ASSERT_NE(item, nullptr);
    tray.setVisible(true);
    QCoreApplication::processEvents();
    // The same pointer shows that a second setVisible(true) does not replace the item.
    EXPECT_EQ(tray.item(), item);

    tray.setVisible(false);
    EXPECT_NE(tray.item(), nullptr) << "takes effect on the event loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(tray.item(), nullptr);
    tray.setVisible(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(tray.item(), nullptr);

    // Hidden: clicks do nothing, status words are kept.
    tray.onActivated(QSystemTrayIcon::Context);
    EXPECT_EQ(tray.openMenu(), nullptr);
    // Two changes while hidden: only the later one may appear once the item is back.
    tray.setStatus(QStringLiteral("connecting"));
    tray.setStatus(QStringLiteral("error"));
    tray.setVisible(true);
    QCoreApplication::processEvents();
    ASSERT_NE(tray.item(), nullptr);
    EXPECT_EQ(tray.item()->toolTip(), QStringLiteral("Halvora Connect — ошибка"));
}

TEST(TrayControllerRows, TheVpnChannelDrivesTheItem)
{
    TempDir dir;
    InProcessMessenger messenger;
    RunnerDefaults defaults{dir.filePath(QStringLiteral("runner.json"))};
    LoginItem loginItem{dir.filePath(QStringLiteral("autostart.desktop")), QStringLiteral("/bin/true")};
    // Holds on to the defaults and the login item, which are therefore declared before it.
    VpnChannel vpn{messenger.platformEnd(), {defaults, loginItem, layoutUnder(dir.path())}};
    MethodChannel app{QStringLiteral("orbvane/vpn"), messenger.appEnd()};
    TrayController& tray = *vpn.trayController();

    // A missing map, key or non-bool value counts as false.
    orbvane::test::runTask(app.invokeMethod(QStringLiteral("setShowNotification"), QVariantMap{{"value", true}}));
    QCoreApplication::processEvents();
    ASSERT_NE(tray.item(), nullptr);
    // Sent after a true, so that counting the number 1 as false shows as the item going away.
    orbvane::test::runTask(app.invokeMethod(QStringLiteral("setShowNotification"), QVariantMap{{"value", 1}}));
    QCoreApplication::processEvents();
    EXPECT_EQ(tray.item(), nullptr);
    orbvane::test::runTask(app.invokeMethod(QStringLiteral("setShowNotification"), QVariantMap{{"value", true}}));
    QCoreApplication::processEvents();

    // Emitting the signal by hand takes the place of a status from the daemon. The colour is read
    // without an event pass, so the change must arrive at once.
    emit vpn.statusChanged(QStringLiteral("connected"));
    EXPECT_EQ(tray.colour(), TrayController::kGreen);
    orbvane::test::runTask(app.invokeMethod(QStringLiteral("setVpnOwnedByOther"), QVariantMap{{"value", true}}));
    EXPECT_EQ(tray.colour(), TrayController::kGrey);
    // Without arguments ownership becomes false, and green returns because the status stayed
    // "connected" underneath.
    orbvane::test::runTask(app.invokeMethod(QStringLiteral("setVpnOwnedByOther")));
    EXPECT_EQ(tray.colour(), TrayController::kGreen);
}
