#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "runner/app_delegate.h"
#include "runner/app_window.h"
#include "runner/link_opener.h"
#include "runner/login_item.h"
#include "runner/main_window.h"
#include "runner/runner_defaults.h"
#include "runner/vpn_channel.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace orbvane;
using orbvane::test::runTask;
using orbvane::test::TempDir;

namespace {

// The calls the runner sends to the app on one channel.
struct AppSide {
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
    std::unique_ptr<MainWindow> createWindow()
    {
        auto window = std::make_unique<MainWindow>(MainWindowDependencies{
            .messenger = messenger,
            .defaults = defaults,
            .loginItem = loginItem,
            .library = AppLibraryOptions{.preferencesPath = dir.filePath(QStringLiteral("prefs.json")),
                                         .keychainKind = QStringLiteral("memory")}});
        window->show();
        // Let the deferred start-up steps run.
        QTest::qWait(0);
        return window;
    }

    static bool waitForCall(const AppSide& side)
    {
        return QTest::qWaitFor([&] { return !side.calls.empty(); }, 2000);
    }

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
    const Case cases[] = {
        {"absent", std::nullopt, true},
        {"false", false, true},
        {"true", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            defaults.setBool(QString::fromLatin1(RunnerDefaults::kLaunchMinimized), *c.stored);
        auto window = createWindow();
        EXPECT_EQ(window->isVisible(), c.visibleAfterStart);
        // The app library and the runner's channels run regardless.
        EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("rootView")), nullptr);
        MethodChannel app(QStringLiteral("orbvane/vpn"), messenger.appEnd());
        EXPECT_NO_THROW(runTask(app.invokeMethod(QStringLiteral("setLaunchMinimized"), QVariantMap{{"value", false}})));
    }
}

// --- closing ----------------------------------------------------------------

TEST_F(MainWindowTest, CloseOnlyHidesAndEverythingStays)
{
    auto window = createWindow();
    AppDelegate delegate(*qobject_cast<QApplication*>(QCoreApplication::instance()), window->appWindow());
    QPointer<QWidget> root = window->centralWidget();

    window->close();
    QTest::qWait(0);

    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    EXPECT_FALSE(root.isNull());
    MethodChannel app(QStringLiteral("orbvane/vpn"), messenger.appEnd());
    runTask(app.invokeMethod(QStringLiteral("setLaunchMinimized"), QVariantMap{{"value", true}}));
    EXPECT_EQ(defaults.getBool(QString::fromLatin1(RunnerDefaults::kLaunchMinimized)), true);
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
    QTest::qWait(10);
    EXPECT_TRUE(vpn.calls.empty());
}

TEST_F(MainWindowTest, RaiseBringsBackTheMainWindowOverItsVpnChannelNotAPanel)
{
    QWidget panel(nullptr, Qt::Tool);
    panel.show();
    auto window = createWindow();
    window->hide();

    window->appWindow().raise();

    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.windowType(), Qt::Tool);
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
    delegate.reopen();
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(true));
    QTest::qWait(10);
    EXPECT_TRUE(vpn.calls.empty());

    // Hidden: the window comes back and the app is asked to repaint.
    window->close();
    EXPECT_FALSE(AppDelegate::hasVisibleWindows());
    delegate.reopen();
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(waitForCall(vpn));
    EXPECT_EQ(vpn.calls[0].method, QStringLiteral("forceRedraw"));
}
