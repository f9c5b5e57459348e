/*
 * Builds the whole app in a temporary home, brings one route's page to a settled state and leaves
 * it standing for the caller to draw or read. The constructor does it all in one pass: it loads
 * the fixture and the runner script, makes the services, stores the seeded state, builds the
 * container over it, enters the route, shows the window and applies the folder, remote browser and
 * --open choices. Steps that change the page end in settle(), since replies, layouts and repaints
 * only happen while the event loop runs. finish() writes the results out, and the destructor takes
 * the parts down in a fixed order.
 */
#include "tools/devtool/screen_session.h"

#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/files/folder_names.h"
#include "core/fileserver/file_server_controller.h"
#include "core/storage/memory_keychain.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"
#include "core/util/format_error.h"
#include "core/util/json_qstring.h"
#include "core/util/json_variant.h"
#include "core/webdav/webdav_server.h"
#include "features/container/app_container.h"
#include "features/filebrowser/folder_browser_screen.h"
#include "features/router/app_router.h"
#include "features/screens/first_vpn_status.h"
#include "features/screens/fixture_scope.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen.h"
#include "features/screens/screen_context.h"
#include "features/screens/shared_pages.h"
#include "features/security/app_lock_controller.h"
#include "features/security/security_services.h"
#include "features/shell/app_shell.h"
#include "features/shell/root_view.h"
#include "features/shell/shell_services.h"
#include "features/webdavclient/webdav_browse_model.h"
#include "features/webdavclient/webdav_browse_screen.h"
#include "features/widgets/how_it_works_dialog.h"
#include "tests/support/doubles/settle_page_work.h"
#include "tests/support/screens/recording_platform.h"
#include "tools/devtool/calls_file.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/home_environment.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTest>

#include <algorithm>

#include <chrono>

namespace orbvane::devtool {
namespace {

using namespace std::chrono_literals;

// How long the runner may take to give its first status.
constexpr auto kFirstStatusLimit = 10s;
// Generous: a loaded machine renders a document page slowly.
constexpr auto kPageWorkLimit = 20s;
// Limits each listing and each round of waiting for tile pictures. The time-out messages spell out
// "10 s" by hand, so they have to change together with this value.
constexpr int kListingLimitMs = 10000;

// WHAT names the file's role in the message. The read stands outside the try, so a failure to read
// passes on as readInput() threw it and only a syntax error is reworded here.
nlohmann::ordered_json readJson(DevtoolContext& ctx, const QString& file, const char* what)
{
    const QByteArray text = ctx.readInput(file);
    try {
        return nlohmann::ordered_json::parse(text.constBegin(), text.constEnd());
    } catch (const nlohmann::json::parse_error& error) {
        throw UsageError(QStringLiteral("%1 %2 is not JSON: %3")
                             .arg(QLatin1String(what), file, QString::fromUtf8(error.what()))
                             .toStdString());
    }
}

// Gathers everything that would otherwise tie the run to this computer: paths, clock, keychain,
// servers and network. Without nowMs the clock is left at the default of CoreServices::Options.
CoreServices::Options servicesOptions(const QString& home, const ScreenOptions& options, std::optional<qint64> nowMs)
{
    CoreServices::Options servicesOptions;
    servicesOptions.paths = AppPaths::under(home);
    // The global --now stands still for the page: names made from the
    // time (a new note's) come out the same in every picture.
    if (nowMs)
        servicesOptions.clock = std::make_unique<ManualClock>(*nowMs);
    auto keychain = std::make_unique<MemoryKeychain>();
    keychain->standsInForFile = options.noKeychain;
    servicesOptions.keychain = std::move(keychain);
    // A closed port unless told otherwise: nothing reaches a server.
    servicesOptions.billing = options.apiBases.value_or(
        BillingApiOptions{QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:1")});
    servicesOptions.fileServerBindAddress = QHostAddress(QHostAddress::LocalHost);
    // An empty list, so no network interface of the computer running the command reaches the
    // services.
    servicesOptions.fileServerInterfaces = [] { return QList<LocalAddresses::Interface>(); };
    return servicesOptions;
}

// Whether the fixture's "prefs" section sets KEY.
bool fixturePrefers(const ScreenFixture& fixture, const QString& key)
{
    // False when the section is missing or is no object. A key present with the value null still
    // counts as set, because only its presence is tested.
    const auto prefs = fixture.json().find("prefs");
    return prefs != fixture.json().end() && prefs->is_object() && prefs->contains(key.toStdString());
}

} // namespace

// The initialisers depend on the member order in the header: _messenger has to exist before
// _window and _runner take its platform end, and _runner before _fixtureRunner. The body's order
// matters too, as each step uses what the one before it made.
ScreenSession::ScreenSession(DevtoolContext& ctx, ScreenOptions options)
    : _ctx(ctx), _options(std::move(options)), _window(QStringLiteral("orbvane/window"), _messenger.platformEnd()),
      _runner(_messenger.platformEnd()), _fixtureRunner(_runner)
{
    // The cast also gives null when there is no application at all, so both cases end here, before
    // any widget is made.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw AppError("a screen command needs the widgets application");
    if (!_home.isValid())
        throw AppError("cannot make a temporary folder");
    _homeEnvironment = std::make_unique<HomeEnvironment>(_home.path());
    if (!_options.rootDir.isEmpty() && !QFileInfo(_options.rootDir).isDir())
        throw UsageError(QStringLiteral("--root %1 is not a folder").arg(_options.rootDir).toStdString());
    _options.applyFontScale();
    ScreenFixture fixture;
    try {
        // Without --fixture the default-made fixture is kept, and seed() runs with it all the
        // same.
        if (!_options.fixtureFile.isEmpty())
            fixture = ScreenFixture::parse(ctx.readInput(_options.fixtureFile));
        if (!_options.fakeRunnerFile.isEmpty())
            _runner.load(readJson(ctx, _options.fakeRunnerFile, "the runner script"));
    } catch (const AppError& error) {
        throw UsageError(error.message().toStdString());
    }
    // Takes the theme's brightness as the runner's window would.
    _window.setMethodCallHandler([](MethodCall) -> QCoro::Task<QVariant> { co_return QVariant(); });
    _services = std::make_unique<CoreServices>(servicesOptions(_home.path(), _options, ctx.fixedNowMs));
    seed(fixture);
    // Waited for only with a script, since without one the fake runner was given no answers to
    // play.
    if (!_options.fakeRunnerFile.isEmpty() &&
        !ctx.wait(firstVpnStatus(_container->graph().vpnStatus(), std::chrono::milliseconds(kFirstStatusLimit))))
        throw AppError("the runner gave no VPN status within 10 s");
    // The route is entered before the root view is built, so an unknown one fails before any
    // window appears.
    if (!_container->shell().router().go(_options.route))
        throw UsageError(QStringLiteral("no page for the route %1").arg(_options.route).toStdString());
    _view = std::make_unique<RootView>(*_container);
    _view->resize(_options.width, _options.height);
    // The pointer waits outside the window: at the screen's corner it
    // would hover the first rail item in every picture.
    QCursor::setPos(-10000, -10000);
    _view->show();
    // The page has to be built and its first events handled before openScreen() looks it up
    // through the shell.
    settle();
    openScreen();
}

ScreenSession::~ScreenSession()
{
    // The view was built over the container, so it goes first. The local share stops last, once
    // the browser that may still be reading from it is gone. Left to the members' own order, the
    // share would go before the container.
    _view.reset();
    _container.reset();
    if (_share)
        _ctx.wait(_share->stop());
}

// Seeds in two halves. What belongs in the services is stored first, with the scope's container
// still null, so that the container is built over preferences already in place. The rest needs the
// container and follows once it exists.
void ScreenSession::seed(const ScreenFixture& fixture)
{
    const QString scratch = QDir(_home.path()).filePath(QStringLiteral("fixture"));
    QDir().mkpath(scratch);
    FixtureScope scope{*_services, nullptr, &_fixtureRunner, scratch};
    auto& routing = _services->routing();
    try {
        _ctx.wait(fixture.seedServices(scope));
    } catch (const FixtureError& error) {
        throw UsageError(error.message().toStdString());
    }
    // The command's own choices win over the fixture's preferences.
    _ctx.wait(routing.setDataNoticeSeen());
    // With --dark the theme is "dark" whatever the fixture says. Without it a fixture's theme
    // stays, and if the fixture sets none, "light" is stored, so that the picture does not hang on
    // a default.
    if (_options.dark || !fixturePrefers(fixture, prefkeys::kThemeMode.bareName()))
        _ctx.wait(routing.setThemeMode(_options.dark ? QStringLiteral("dark") : QStringLiteral("light")));
    // The same rule for the language: --lang wins, then the fixture's locale. With neither,
    // nullopt is stored.
    if (_options.language || !fixturePrefers(fixture, prefkeys::kLocale.bareName()))
        _ctx.wait(routing.setAppLocale(_options.language));
    // Made absolute here, so a relative --root counts from the command's working folder.
    if (!_options.rootDir.isEmpty())
        _ctx.wait(_services->activeFileServerCtrl().setRoot(QFileInfo(_options.rootDir).absoluteFilePath()));

    _reporter = std::make_unique<ErrorReporter>(_services->clock(), _timers);
    _container = std::make_unique<AppContainer>(*_services, _messenger.appEnd(), *_reporter, _timers);
    _container->setPlatform(std::make_unique<test::RecordingPlatform>());
    _container->setRunsForegroundSession(false);
    // From here on the same scope serves the second half, now with a container to reach.
    scope.container = _container.get();
    try {
        _ctx.wait(fixture.seedContainer(scope));
    } catch (const FixtureError& error) {
        throw UsageError(error.message().toStdString());
    }
    seedAppLock();
}

// The stored state is loaded first, and --pin is then set over it. Without --pin the method ends
// early, so --locked has an effect here only together with --pin.
void ScreenSession::seedAppLock()
{
    // Loaded before the page, as at start-up; a fixture's PIN starts locked.
    AppLockController& lock = _container->security().appLock();
    _ctx.wait(lock.load());
    if (!_options.pin)
        return;
    _ctx.wait(lock.setPin(*_options.pin));
    if (_options.locked)
        lock.lock();
}

void ScreenSession::openScreen()
{
    // Both run even without --open. They come first because --open may act on what they prepare:
    // the picker's preview, the selection or the remote browser.
    showFolder();
    showRemoteBrowser();
    if (_options.openName.isEmpty())
        return;
    // Any page can show the help, as the settings and file-server pages do.
    if (_options.openName == QLatin1String("how-it-works")) {
        // Run detached and not waited for, so the command can go on while the dialog stands open.
        ErrorReporter::runDetached(showHowItWorks(_view.get(), _view->texts()));
        settle();
        return;
    }
    // The remote browser shown over the page (--open-browse) opens its own
    // names; the page opens the rest, some of them over that browser.
    QList<Screen*> screens;
    // Placed first in the list, so the remote browser wins when both screens list the same name.
    if (_remoteBrowser)
        screens.append(_remoteBrowser.data());
    if (auto* page = qobject_cast<Screen*>(_view->shell()->page()))
        screens.append(page);
    QStringList names;
    Screen* screen = nullptr;
    for (Screen* candidate : screens) {
        const QStringList own = openNamesOf(*candidate);
        names += own;
        // A listed "word:NAME" (or "word:SUB") takes any name after "word:".
        const bool listed = std::any_of(own.cbegin(), own.cend(), [this](const QString& known) {
            // For a listed "picker:SUB" the colon is at index 6, so left(7) gives "picker:" and
            // "picker:docs" matches.
            const bool wildcard = known.endsWith(QLatin1String(":NAME")) || known.endsWith(QLatin1String(":SUB"));
            return known == _options.openName ||
                   (wildcard && _options.openName.startsWith(known.left(known.indexOf(QLatin1Char(':')) + 1)));
        });
        if (listed && !screen)
            screen = candidate;
    }
    // A listed name can still be turned down by openOn(), which ends in the same error. The
    // message lists the names of both screens, not just those of the one chosen.
    if (!screen || !openOn(*screen, _view->shell()->screenContext(), _options.openName)) {
        const QString known = names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
        throw UsageError(QStringLiteral("the screen of %1 opens nothing named \"%2\" (it opens: %3)")
                             .arg(_options.route, _options.openName, known)
                             .toStdString());
    }
    settle();
}

// Does nothing on a page that is no file manager. The first listing is awaited before --open-dir
// is joined to the root path read from the model's state.
void ScreenSession::showFolder()
{
    auto* browser = qobject_cast<FolderBrowserScreen*>(_view->shell()->page());
    if (!browser)
        return;
    FolderBrowserModel& model = browser->model();
    waitForListing(model);
    if (!_options.openDir.isEmpty()) {
        model.openDir(joinPath(model.state().rootPath, _options.openDir));
        // The wait tests its condition before it runs any events, so it relies on openDir() having
        // set loading by the time it returns.
        waitForListing(model);
    }
    // Set before openScreen() goes on to handle --open, which may open the picker that shows this
    // count and label.
    browser->setPickerPreview({_options.pickerCount, _options.pickerConfirm});
    if (_options.dragOver)
        browser->open(QStringLiteral("drag-over"));
    QStringList paths;
    // Names count from the folder now shown, not from the root: --open-dir docs with --select
    // a.txt selects a.txt inside docs.
    for (const QString& name : _options.selectNames)
        paths.append(joinPath(model.state().currentPath, name));
    if (!paths.isEmpty())
        model.select(paths);
    settle();
    // The tiles' pictures are read and rendered after the first paint; the
    // picture waits for them (a file that is no picture ends its read too).
    // A rendered PDF page is read as a picture in turn: two rounds.
    for (int round = 0; round < 2; ++round) {
        // Unlike a late listing, late pictures are no error: the result is not checked, and after
        // at most 10 s the round goes on with what is there.
        QTest::qWaitFor([browser] { return !browser->picturesPending(); }, kListingLimitMs);
        settle();
    }
}

void ScreenSession::showRemoteBrowser()
{
    if (_options.openBrowse.isEmpty())
        return;
    WebDavConnection connection{{}, {}, _options.openBrowse, _options.browseUser, _options.browsePassword};
    // Anything without an http(s) prefix is taken for a folder, and the connection is rewritten to
    // point at the share that serves it.
    if (!connection.url.startsWith(QLatin1String("http://")) && !connection.url.startsWith(QLatin1String("https://")))
        connection = serveLocalShare(connection);
    const ScreenContext& context = _view->shell()->screenContext();
    auto* browser = new WebDavBrowseScreen(context, connection);
    // The push's result is dropped and not waited for. _remoteBrowser only watches the screen and
    // turns null if it is deleted.
    ErrorReporter::runDetached(ignoringPage(context.pages.push(browser)));
    _remoteBrowser = browser;
    WebDavBrowseModel& model = browser->model();
    if (!QTest::qWaitFor([&model] { return !model.state().loading; }, kListingLimitMs))
        throw AppError("the remote folder was not listed within 10 s");
    // Selected once loading has ended. The same --select names were also applied to the page below
    // if that is a file manager.
    browser->selectNames(_options.selectNames);
    settle();
}

// Works on its own copy of the connection and returns it with the share's address and login filled
// in. The word "fixture" is matched exactly, so a folder of that name has to be given as
// ./fixture.
WebDavConnection ScreenSession::serveLocalShare(WebDavConnection connection)
{
    // "fixture": the folder the fixture's files were written to.
    const QString folder = connection.url == QLatin1String("fixture")
                               ? QDir(_home.path()).filePath(QStringLiteral("fixture/fixture-root"))
                               : QFileInfo(connection.url).absoluteFilePath();
    if (!QFileInfo(folder).isDir())
        throw UsageError(QStringLiteral("--open-browse %1 is neither an http(s) address nor a folder")
                             .arg(connection.url)
                             .toStdString());
    if (connection.username.isEmpty())
        connection.username = QStringLiteral("preview");
    if (connection.password.isEmpty())
        connection.password = QString::number(QRandomGenerator::system()->generate64(), 16);
    _share = std::make_unique<WebDavServer>(_services->executors(), _services->hashCache());
    // A reference into the server, so all of it has to be filled in before start().
    WebDavServerConfig& config = _share->config();
    config.root = folder;
    config.user = connection.username;
    config.password = connection.password;
    config.readOnly = true;
    // Port 0 lets the system pick a free port, which is why the address is put together from
    // boundPort() only after start() has been waited for.
    config.port = 0;
    config.bindAddress = QHostAddress(QHostAddress::LocalHost);
    _ctx.wait(_share->start());
    connection.url = QStringLiteral("http://127.0.0.1:%1/").arg(_share->boundPort());
    return connection;
}

// Turns the push's task into one without a result, as runDetached() is given here. The task is
// taken by value, so the coroutine's frame keeps it alive while it is suspended.
QCoro::Task<void> ScreenSession::ignoringPage(QCoro::Task<std::optional<QVariant>> push)
{
    co_await std::move(push);
}

void ScreenSession::waitForListing(const FolderBrowserModel& model)
{
    // Waiting runs the event loop, which lets the listing arrive. A time-out throws, so a
    // half-read folder is never drawn as if it were complete.
    if (!QTest::qWaitFor([&model] { return !model.state().loading; }, kListingLimitMs))
        throw AppError("the file manager's listing was not read within 10 s");
    settle();
}

void ScreenSession::settle()
{
    for (int round = 0; round < 5; ++round) {
        // processEvents() leaves deferred deletions alone when no event loop is running, so they
        // are sent by hand. Several rounds are made because handling one event often posts the
        // next; each round takes about 20 ms at most and ends sooner when nothing is queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // A page still reading or rendering is drawn once it is done.
    test::settlePageWork(kPageWorkLimit);
}

// The destructor does not do this, so a command has to call it while the session still stands.
void ScreenSession::finish()
{
    writeCallsFile(_options.callsFile, _runner.calls());
    _ctx.wait(_services->flush());
}

} // namespace orbvane::devtool
