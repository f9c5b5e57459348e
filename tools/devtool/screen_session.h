#pragma once

#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "core/diagnostics/error_reporter.h"
#include "core/util/qt_timer_source.h"
#include "core/webdavclient/webdav_connection.h"
#include "features/screens/screen_fixture.h"
#include "tests/support/fake_fixture_runner.h"
#include "tests/support/fake_runner.h"
#include "theme/animations_off.h"
#include "tools/devtool/screen_options.h"

#include <QCoroTask>
#include <QPointer>
#include <QTemporaryDir>
#include <QVariant>

#include <optional>

#include <memory>

namespace orbvane {
class AppContainer;
class CoreServices;
class FolderBrowserModel;
class RootView;
class WebDavServer;
class Screen;
} // namespace orbvane

namespace orbvane::devtool {

class DevtoolContext;
class HomeEnvironment;

// A screen of the app shown offscreen for a screen command: services over a
// temporary folder of their own (their own preference file, a memory
// keychain, no network interface, the account server unreachable unless
// --api-bases names one), a fake runner answering the runner's channels
// from --fake-runner's script, the fixture seeded, and the route's page in
// a root view at the size, theme, language and scale asked. The user's
// files and keychain stay untouched.
class ScreenSession {
public:
    // Throws UsageError for a bad option, fixture or route, AppError when
    // the runner gave no status in time.
    ScreenSession(DevtoolContext& ctx, ScreenOptions options);
    ~ScreenSession();
    ScreenSession(const ScreenSession&) = delete;
    ScreenSession& operator=(const ScreenSession&) = delete;

    RootView& view() { return *_view; }
    AppContainer& container() { return *_container; }
    // Lets everything queued run: replies, repaints, layouts.
    static void settle();
    // Until the file manager's listing is read (at most 10 s).
    static void waitForListing(const FolderBrowserModel& model);
    // Writes the runner's calls to --calls (when given) and every
    // preference write to disk.
    void finish();

private:
    void seed(const ScreenFixture& fixture);
    void seedAppLock();
    void openScreen();
    // The file manager's --open-dir and --select.
    void showFolder();
    // The remote browser of --open-browse pushed over the page.
    void showRemoteBrowser();
    // A folder named by --open-browse (or "fixture", the fixture's folder)
    // served read-only over WebDAV on 127.0.0.1 for the run: the browser
    // and its gallery over sample files with no server of the user's.
    WebDavConnection serveLocalShare(WebDavConnection connection);
    static QCoro::Task<void> ignoringPage(QCoro::Task<std::optional<QVariant>> push);

    DevtoolContext& _ctx;
    ScreenOptions _options;
    QTemporaryDir _home;
    // Made before the services and gone after them: nothing of the app
    // reaches the user's home.
    std::unique_ptr<HomeEnvironment> _homeEnvironment;
    std::unique_ptr<CoreServices> _services;
    InProcessMessenger _messenger;
    MethodChannel _window;
    test::FakeRunner _runner;
    test::FakeFixtureRunner _fixtureRunner;
    QtTimerSource _timers;
    std::unique_ptr<ErrorReporter> _reporter;
    std::unique_ptr<AppContainer> _container;
    std::unique_ptr<WebDavServer> _share;
    // Every state shows at once in a picture.
    AnimationsOff _animationsOff;
    std::unique_ptr<RootView> _view;
    // The remote browser of --open-browse: what --open names go to then.
    QPointer<Screen> _remoteBrowser;
};

} // namespace orbvane::devtool
