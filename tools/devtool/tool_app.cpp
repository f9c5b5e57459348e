/*
 * Puts together an app container that a command can drive without a window. The context's paths,
 * preferences, keychain and clock become the core services, and the container and the fake runner
 * then talk over the two ends of one in-process messenger. A command usually builds the object,
 * waits for the first status if its work reads the tunnel's state, drives the container, and last
 * writes out the runner's recorded calls.
 */
#include "tools/devtool/tool_app.h"

#include "core/app/account_records.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_graph.h"
#include "core/i18n/locale_tag.h"
#include "core/storage/keychain_factory.h"
#include "core/storage/preference_store.h"
#include "core/util/clock.h"
#include "core/util/json_variant.h"
#include "core/vpn/vpn_status_notifier.h"
#include "features/container/app_container.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/screens/recording_platform.h"
#include "tools/devtool/calls_file.h"
#include "tools/devtool/devtool_context.h"

#include <QCoroTimer>
#include <QSaveFile>
#include <QTimer>

namespace orbvane::devtool {
namespace {

// Runs as the first member's initialiser, so a missing --prefs stops the construction before a
// messenger or runner exists.
CoreServices::Options optionsFor(DevtoolContext& ctx, std::optional<BillingApiOptions> billing)
{
    if (ctx.prefsPath.isEmpty())
        throw UsageError("this command needs --prefs FILE");
    CoreServices::Options options;
    options.paths = ctx.paths();
    options.preferences = std::make_unique<PreferenceStore>(ctx.prefsPath);
    options.keychain = createKeychain(ctx.keychainKind, ctx.paths().secretsDir());
    if (ctx.fixedNowMs)
        options.clock = std::make_unique<ManualClock>(*ctx.fixedNowMs);
    options.billing =
        billing.value_or(BillingApiOptions{QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:1")});
    return options;
}

QCoro::Task<void> pause(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

} // namespace

ToolApp::ToolApp(DevtoolContext& ctx, const QString& fakeRunner, const std::optional<QString>& language,
                 std::optional<BillingApiOptions> billing)
    : _core(optionsFor(ctx, std::move(billing))), _runner(_messenger.platformEnd()),
      _texts(lookupAppLocalizations(LocaleTag::parse(language.value_or(QStringLiteral("en")))))
{
    // The script is loaded before the container is built, so calls the container makes from its
    // very start already meet it. The parser is told not to throw; broken text comes back as a
    // discarded value and becomes a usage error.
    if (!fakeRunner.isEmpty()) {
        const nlohmann::ordered_json script =
            nlohmann::ordered_json::parse(ctx.readInput(fakeRunner).toStdString(), nullptr, false);
        if (script.is_discarded())
            throw UsageError(QStringLiteral("%1 is not JSON").arg(fakeRunner));
        _runner.load(script);
    }
    _reporter = std::make_unique<ErrorReporter>(_core.clock(), _timers);
    _container = std::make_unique<AppContainer>(_core, _messenger.appEnd(), *_reporter, _timers);
    _container->setPlatform(std::make_unique<test::RecordingPlatform>());
    _container->setRunsForegroundSession(false);
    // No account record is asked for: the screens' logic here runs without
    // an account, and nothing is left in flight when the tool ends.
    _container->accounts().answerAccount(_container->accounts().activeSlotId().state(), std::nullopt);
}

ToolApp::~ToolApp()
{
    // The container goes first, while the reporter, timers and messenger it was given still exist.
    _container.reset();
}

void ToolApp::awaitFirstStatus(DevtoolContext& ctx)
{
    // Looks every 20 ms, at most 150 times. Running out of time is no error: the caller goes on
    // without a status.
    for (int waited = 0; !_container->graph().vpnStatus().state() && waited < 3000; waited += 20)
        ctx.wait(pause(20));
}

void ToolApp::writeCalls(const QString& file) const
{
    writeCallsFile(file, _runner.calls());
}

} // namespace orbvane::devtool
