/*
 * Builds the app's core and container around a scripted runner, so that a command can drive them
 * and read what happens as JSON lines. The constructor checks its input files, then builds the
 * core, the messenger wrapper, the container and the offscreen widgets in that order, since the
 * later ones take references to the earlier. Runner calls pass through the wrapper, which prints
 * them once printing is on, while operations and notices are printed through the hooks. settle()
 * turns the event loop until the queued work has died down, and both set-up and tear-down end with
 * it.
 */
#include "tools/devtool/tray_stage.h"

#include "channel/channel_messenger.h"
#include "core/app/capture_state.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/i18n/app_locales.h"
#include "core/net/http_client.h"
#include "core/storage/keychain_factory.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/app_error.h"
#include "core/util/json_variant.h"
#include "core/vpn/vpn_platform_channel.h"
#include "features/container/app_container.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/shell/shell_services.h"
#include "features/widgets/snack_bar_host.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/scripted_capture_services.h"
#include "theme/theme_scope.h"
#include "tools/devtool/devtool_context.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

namespace orbvane::devtool {
namespace {

using Json = nlohmann::ordered_json;

} // namespace

// The initialisers rely on the declaration order in the class: _messenger exists before _runner
// takes its platform end, and _window before _stack, which it owns as its child.
TrayStage::TrayStage(DevtoolContext& ctx, const QString& runnerScript, const QString& captureScript,
                     const QString& apiBases)
    : _ctx(ctx), _runner(_messenger.platformEnd()), _stack(new QStackedWidget(&_window))
{
    if (ctx.prefsPath.isEmpty())
        throw UsageError("this needs --prefs FILE");
    if (runnerScript.isEmpty())
        throw UsageError("this needs --fake-runner FILE");
    try {
        _runner.load(ctx.readJsonInput(runnerScript));
    } catch (const AppError& error) {
        throw UsageError(error.message());
    }
    std::unique_ptr<CaptureServices> capture;
    if (!captureScript.isEmpty()) {
        try {
            capture = std::make_unique<test::ScriptedCaptureServices>(ctx.readJsonInput(captureScript));
        } catch (const AppError& error) {
            throw UsageError(error.message());
        }
    }
    CoreServices::Options options;
    options.paths = ctx.paths();
    options.preferences = std::make_unique<PreferenceStore>(ctx.prefsPath);
    options.keychain = createKeychain(ctx.keychainKind, ctx.paths().secretsDir());
    // Without --api-bases both servers are port 1 of the loopback address, so billing requests
    // stay on this machine.
    options.billing = BillingApiOptions{QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:1")};
    if (!apiBases.isEmpty()) {
        const QStringList bases = apiBases.split(QLatin1Char(','));
        if (bases.size() != 2)
            throw UsageError("--api-bases takes two bases: the account server's, then the relay's");
        options.billing.accountBase = bases[0];
        options.billing.relayBase = bases[1];
    }
    options.fileServerBindAddress = QHostAddress(QHostAddress::LocalHost);
    // Reports no network interfaces, whatever the machine has.
    options.fileServerInterfaces = [] { return QList<LocalAddresses::Interface>(); };
    _core = std::make_unique<CoreServices>(std::move(options));
    _core->reconcileSlots();
    _appEnd = std::make_unique<PrintingMessenger>(
        _messenger.appEnd(), [this](const QString& channel, const MethodCall& call) {
            // _printing is read at the time of the call, so the one wrapper stays silent during
            // set-up and prints later. Calls on the status channel are left out in both phases.
            if (_printing && channel != QLatin1String(VpnPlatformChannel::kStatusChannel))
                print(Json{{"runner", call.method.toStdString()}, {"args", variantToJson(call.arguments)}});
        });
    _reporter = std::make_unique<ErrorReporter>(_core->clock(), _timers);
    _container = std::make_unique<AppContainer>(*_core, *_appEnd, *_reporter, _timers);
    _container->setRunsForegroundSession(false);
    if (capture)
        _container->captureState().setCaptureServices(std::move(capture));
    // The ordered JSON type keeps "op" in front, followed by the arguments in the map's key order.
    // Unlike runner calls, these lines do not depend on _printing.
    _hooks.onOperation = [this](const QString& name, const QVariantMap& arguments) {
        Json line{{"op", name.toStdString()}};
        for (auto it = arguments.cbegin(); it != arguments.cend(); ++it)
            line[it.key().toStdString()] = variantToJson(it.value());
        print(line);
    };
    _hooks.onNotice = [this](const QString& key, const QString& where) {
        print(Json{{"notice", key.toStdString()}, {"where", where.toStdString()}});
    };
    _theme = std::make_unique<ThemeScope>(_window);
    _snackBars = std::make_unique<SnackBarHost>(_window, _timers);
    _pages = std::make_unique<PageStack>(*_stack, QStringLiteral("Back"));
    _texts = std::make_unique<AppLocalizations>(lookupAppLocalizationsWithoutView(
        _core->routing().getAppLocale(), AppLocales::system().value_or(LocaleTag::parse(u"en"))));
    // Made after the objects it refers to; until this line shellLookup() would give null.
    _screen = std::make_unique<ScreenContext>(ScreenContext{
        *_container, *_texts, *_theme, *_snackBars, _container->shell().router(), *_pages, _container->platform()});
    // Runs the work that set-up has queued while _printing is still false, so its runner calls
    // stay out of the output.
    settle();
}

// Drains and flushes here, while the members that queued work may use still exist; they are
// destroyed only after this body.
TrayStage::~TrayStage()
{
    _printing = false;
    settle();
    _ctx.wait(_core->flush());
}

// The lookup captures this and reads _screen when called, so it must not outlive the stage.
ShellLookup TrayStage::shellLookup() const
{
    return [this]() -> const ScreenContext* { return _screen.get(); };
}

void TrayStage::print(const Json& line)
{
    // The flush lets a reader at the other end of a pipe see the line as it happens.
    _ctx.out() << QString::fromStdString(line.dump()) << "\n";
    _ctx.out().flush();
}

// Returns after three passes in a row that handled no event and found nothing pending. It has no
// time limit: a pending call, request or write keeps it going.
void TrayStage::settle()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    // One busy pass starts the count again: idle, idle, busy, idle, idle, idle ends after the
    // sixth.
    for (int quiet = 0; quiet < 3;) {
        const bool worked = dispatcher->processEvents(QEventLoop::AllEvents);
        // processEvents() called directly does not deliver the deletions queued by deleteLater(),
        // so they are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (_appEnd->waiting() > 0 || _core->http().requestsInFlight() > 0 || _core->preferences().writesPending()) {
            quiet = 0;
            // WaitForMoreEvents sleeps until some event comes. The 5 ms timer supplies one, so the
            // three conditions are looked at again even if the work ends without an event.
            QTimer wake;
            wake.start(5);
            dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
            continue;
        }
        quiet = worked ? 0 : quiet + 1;
    }
}

} // namespace orbvane::devtool
