/*
 * Runs a real main window on an in-process messenger, with its settings in a temporary folder, and
 * checks start-up, placement, quitting, closing and raising. On the messenger's app end the tests
 * invoke methods of the runner or record the calls it sends. Such calls may arrive later, so a
 * test polls for an expected call and waits a moment before it asserts that none came. The
 * settings outlive a window, which lets a test destroy one and see what the next reads back.
 * Windows are locals of each test, so they go before the fixture members they refer to.
 */
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "runner/app_delegate.h"
#include "runner/app_window.h"
#include "runner/link_opener.h"
#include "runner/login_item.h"
#include "runner/main_window.h"
#include "runner/runner_default_keys.h"
#include "runner/runner_defaults.h"
#include "runner/vpn_channel.h"
#include "runner/window_placement.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace orbvane;
using orbvane::test::runTask;
using orbvane::test::TempDir;

namespace {

// The calls the runner sends to the app on one channel.
struct AppSide {
    // The handler captures this, so an instance must stay where it was built: after a copy or move
    // the handler would still write to the old object's list. Each call gets an empty reply, which
    // lets the sender's await finish.
    AppSide(ChannelMessenger& appEnd, const QString& name) : channel(name, appEnd)
    {
        channel.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
            calls.push_back(call);
            co_return QVariant();
        });
    }
    MethodChannel channel;
    std::vector<MethodCall> calls;
};

class MainWindowTest : public ::testing::Test {
protected:
    // Each call builds a new window on the same messenger and settings, so a test that plays a
    // restart lets the first window go before it calls this again.
    std::unique_ptr<MainWindow> createWindow(std::function<void()> quit = {})
    {
        auto window = std::make_unique<MainWindow>(MainWindowDependencies{
            .messenger = messenger,
            .defaults = defaults,
            .loginItem = loginItem,
            .library = AppLibraryOptions{.preferencesPath = dir.filePath(QStringLiteral("prefs.json")),
                                         .keychainKind = QStringLiteral("memory"),
                                         .homeSession = false},
            .quit = std::move(quit)});
        window->show();
        // Let the deferred start-up steps run.
        QTest::qWait(0);
        return window;
    }

    static bool waitForCall(const AppSide& side)
    {
        // Processes events while it polls, for up to two seconds, and returns false on a timeout;
        // callers assert on it before they read the first call.
        return QTest::qWaitFor([&] { return !side.calls.empty(); }, 2000);
    }

    // Declared first because the settings and the login item below build their paths from it, and
    // therefore destroyed last.
    TempDir dir;
    InProcessMessenger messenger;
    RunnerDefaults defaults{dir.filePath(QStringLiteral("runner.json"))};
    LoginItem loginItem{dir.filePath(QStringLiteral("autostart/halvora-connect.desktop")),
                        QStringLiteral("/opt/halvora/halvora-connect")};
};

} // namespace

// --- start-up ---------------------------------------------------------------

TEST_F(MainWindowTest, HostsTheAppLibraryUnderItsTitle)
{
    auto window = createWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Halvora Connect"));
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(window->centralWidget(), nullptr);
    EXPECT_EQ(window->centralWidget()->objectName(), QStringLiteral("rootView"));
}

// A link the app is opened with ("orbvane/links", as from a later start)
// opens its page in the window; another link changes nothing.
TEST_F(MainWindowTest, ALinkHandedToTheAppOpensItsPage)
{
    auto window = createWindow();
    EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("page:/")), nullptr);
    LinkOpener links(messenger.platformEnd());
    links.open(QUrl(QStringLiteral("orbvane://settings")));
    links.open(QUrl(QStringLiteral("orbvane://confirm-email?token=a b")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->findChild<QWidget*>(QStringLiteral("page:/confirm-login")) != nullptr; }, 2000));
}

TEST_F(MainWindowTest, LaunchMinimizedHidesTheWindowWhileTheAppRuns)
{
    struct Case {
        const char* name;
        std::optional<bool> stored;
        bool visibleAfterStart;
    };
    // An absent value counts as false. That case has to stay first: the settings are shared by all
    // rounds, and both the stored cases and the call at the end of each round leave a value
    // behind.
    const Case cases[] = {
        {"absent", std::nullopt, true},
        {"false", false, true},
        {"true", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            defaults.setBool(runnerkeys::kLaunchMinimized.bareName(), *c.stored);
        auto window = createWindow();
        EXPECT_EQ(window->isVisible(), c.visibleAfterStart);
        // The app library and the runner's channels run regardless.
        EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("rootView")), nullptr);
        MethodChannel app(QStringLiteral("orbvane/vpn"), messenger.appEnd());
        EXPECT_NO_THROW(runTask(app.invokeMethod(QStringLiteral("setLaunchMinimized"), QVariantMap{{"value", false}})));
    }
}

// --- place and size -----------------------------------------------------------

// The window comes back where it was left: the place is kept in the
// runner's settings as it is hidden or goes away.
TEST_F(MainWindowTest, ComesBackWhereItWasLeft)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The work area must measure at least 530 by 560 pixels for this rectangle to fit; on a
    // smaller one the restored window would be clamped and differ from it.
    const QRect left(available.left() + 30, available.top() + 40, 500, 520);
    {
        auto window = createWindow();
        window->move(left.topLeft());
        window->resize(left.size());
        QTest::qWait(0);
        window->close();
    }
    EXPECT_EQ(defaults.getString(runnerkeys::kWindowGeometry.bareName()), WindowPlacement::toText(left));
    auto again = createWindow();
    EXPECT_EQ(QRect(again->pos(), again->size()), left);
}

// A place from a larger or other screen is brought onto this one; a setting
// that is not a place leaves the window at its first size.
TEST_F(MainWindowTest, KeepsARememberedPlaceOnTheScreen)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QString key = runnerkeys::kWindowGeometry.bareName();
    // Read as x, y, width and height. On a 1920 by 1080 area that starts at 0,0, the size is cut
    // to 1920 by 1080, and then only the position 0,0 keeps the window inside.
    defaults.setString(key, QStringLiteral("9000,-400,5000,4000"));
    {
        auto window = createWindow();
        const QRect placed(window->pos(), window->size());
        EXPECT_TRUE(available.contains(placed)) << placed.x() << "," << placed.y();
        EXPECT_EQ(window->width(), available.width());
    }
    defaults.setString(key, QStringLiteral("left,top"));
    auto window = createWindow();
    EXPECT_GE(window->width(), window->minimumWidth());
}

struct PlacementCase {
    QRect saved;
    QRect available;
    QRect expected;
};

TEST(WindowPlacement, ClampsToTheAvailableArea)
{
    const QSize minimum(360, 480);
    const QRect screen(0, 0, 1920, 1080);
    for (const PlacementCase& c : {
             // The position depends on the final size. In the second case x 1800 becomes 1920 -
             // 800 = 1120 and y 900 becomes 1080 - 600 = 480, while 100 by 100 further down first
             // grows to the minimum of 360 by 480. The last area starts at 1960,32, so 0,0 moves
             // to that corner.
             PlacementCase{{100, 100, 800, 600}, screen, {100, 100, 800, 600}},
             PlacementCase{{1800, 900, 800, 600}, screen, {1120, 480, 800, 600}},
             PlacementCase{{-500, -50, 800, 600}, screen, {0, 0, 800, 600}},
             PlacementCase{{0, 0, 3000, 2000}, screen, {0, 0, 1920, 1080}},
             PlacementCase{{10, 10, 100, 100}, screen, {10, 10, 360, 480}},
             // A panel on the left and top of a second screen.
             PlacementCase{{0, 0, 800, 600}, {1960, 32, 1920, 1048}, {1960, 32, 800, 600}},
         }) {
        EXPECT_EQ(WindowPlacement::clampedTo(c.saved, c.available, minimum), c.expected)
            << WindowPlacement::toText(c.saved).toStdString();
    }
    EXPECT_EQ(WindowPlacement::fromText(QStringLiteral("1,2,300,400")), QRect(1, 2, 300, 400));
    for (const QString& bad : {QStringLiteral(""), QStringLiteral("1,2,3"), QStringLiteral("a,b,c,d"),
                               QStringLiteral("1,2,0,400"), QStringLiteral("1,2,300,-4")}) {
        EXPECT_EQ(WindowPlacement::fromText(bad), std::nullopt) << bad.toStdString();
    }
}

// --- quitting -----------------------------------------------------------------

// Ctrl+Q in the window quits the application.
TEST_F(MainWindowTest, ControlQQuits)
{
    int quits = 0;
    auto window = createWindow([&quits] { ++quits; });
    EXPECT_TRUE(window->quitAction()->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Q)));
    window->activateWindow();
    // A window shortcut fires only while its window is active, so without this wait the key press
    // could reach no shortcut and the count would stay 0.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    // Only the chord: a plain Q is typing.
    QTest::keyClick(window.get(), Qt::Key_Q);
    EXPECT_EQ(quits, 1);
}

// --- closing ----------------------------------------------------------------

TEST_F(MainWindowTest, CloseOnlyHidesAndEverythingStays)
{
    auto window = createWindow();
    // By default Qt ends the application when its last window closes. With the delegate alive that
    // setting must be off, or closing to hide would also quit.
    AppDelegate delegate(*qobject_cast<QApplication*>(QCoreApplication::instance()), window->appWindow());
    QPointer<QWidget> root = window->centralWidget();

    window->close();
    QTest::qWait(0);

    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    EXPECT_FALSE(root.isNull());
    MethodChannel app(QStringLiteral("orbvane/vpn"), messenger.appEnd());
    // Sent while the window is hidden; the stored value read back below shows that the runner's
    // handler really ran.
    runTask(app.invokeMethod(QStringLiteral("setLaunchMinimized"), QVariantMap{{"value", true}}));
    EXPECT_EQ(defaults.getBool(runnerkeys::kLaunchMinimized.bareName()), true);
}

// --- raising ----------------------------------------------------------------

TEST_F(MainWindowTest, RaiseShowsTheWindowAndSendsForceRedrawOnTheVpnChannel)
{
    auto window = createWindow();
    AppSide vpn(messenger.appEnd(), QStringLiteral("orbvane/vpn"));
    window->hide();

    window->appWindow().raise();

    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(waitForCall(vpn));
    ASSERT_EQ(vpn.calls.size(), 1u);
    EXPECT_EQ(vpn.calls[0].method, QStringLiteral("forceRedraw"));
    EXPECT_FALSE(vpn.calls[0].arguments.isValid());
}

TEST_F(MainWindowTest, RaiseWithAChannelSendsOnThatChannelOnly)
{
    auto window = createWindow();
    AppSide vpn(messenger.appEnd(), QStringLiteral("orbvane/vpn"));
    AppSide tray(messenger.appEnd(), QStringLiteral("orbvane/tray"));
    MethodChannel trayChannel(QStringLiteral("orbvane/tray"), messenger.platformEnd());
    window->hide();

    window->appWindow().raise(trayChannel);

    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(waitForCall(tray));
    EXPECT_EQ(tray.calls[0].method, QStringLiteral("forceRedraw"));
    // The tray call has arrived by now; the extra wait gives a stray vpn call time to show up
    // before the list is taken as empty.
    QTest::qWait(10);
    EXPECT_TRUE(vpn.calls.empty());
}

TEST_F(MainWindowTest, RaiseBringsBackTheMainWindowOverItsVpnChannelNotAPanel)
{
    // Stays visible throughout as a second top-level window, which raise could wrongly pick if it
    // took whatever window it found instead of the main one.
    QWidget panel(nullptr, Qt::Tool);
    panel.show();
    auto window = createWindow();
    window->hide();

    window->appWindow().raise();

    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.windowType(), Qt::Tool);
    // Compares addresses: raise must work on this very window and on the same channel object that
    // the vpn channel hands out, not on one of equal name.
    EXPECT_EQ(&window->appWindow().window(), window.get());
    EXPECT_EQ(&window->appWindow().channel(), &window->vpnChannel().channel());
}

TEST_F(MainWindowTest, ReopenRaisesOnlyWhenNoWindowIsVisible)
{
    auto window = createWindow();
    AppDelegate delegate(*qobject_cast<QApplication*>(QCoreApplication::instance()), window->appWindow());
    AppSide vpn(messenger.appEnd(), QStringLiteral("orbvane/vpn"));

    // A visible window: nothing is sent.
    EXPECT_TRUE(AppDelegate::hasVisibleWindows());
    // Both entry points are tried with a window visible: reopen takes no argument and has to find
    // that out itself, while the other is told so and still answers true.
    delegate.reopen();
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(true));
    QTest::qWait(10);
    EXPECT_TRUE(vpn.calls.empty());

    // Hidden: the window comes back and the app is asked to repaint.
    window->close();
    EXPECT_FALSE(AppDelegate::hasVisibleWindows());
    // The list of calls is still empty from the first half, so the first entry checked below can
    // only come from this reopen.
    delegate.reopen();
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(waitForCall(vpn));
    EXPECT_EQ(vpn.calls[0].method, QStringLiteral("forceRedraw"));
}
