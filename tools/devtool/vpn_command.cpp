// vpn [--fake-runner FILE | --support-dir DIR] [--record FILE] [--api-bases URL,URL]
//     connect|disconnect|repair|rotate
// Runs one operation of the app's VPN controller over --prefs and
// --keychain. The runner is either played from a script (the fake runner's
// format, as for vpn-channel) or the runner's own VpnChannel hosted here,
// talking to the helper daemon of DIR. --record writes the last "startVpn"
// arguments as JSON. Prints the final tunnel state's name (rotate: the
// text the home screen shows); an operation's failure goes to stderr with
// exit code 1.
#include "channel/channel_messenger.h"
#include "channel/in_process_messenger.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/storage/keychain_factory.h"
#include "core/storage/preference_store.h"
#include "core/util/clock.h"
#include "core/util/json_variant.h"
#include "core/util/qt_timer_source.h"
#include "core/vpn/rotate_default_server.h"
#include "core/vpn/vpn_controller.h"
#include "core/vpn/vpn_platform_channel.h"
#include "core/vpn/vpn_status_notifier.h"
#include "runner/helper_layout.h"
#include "runner/login_item.h"
#include "runner/runner_defaults.h"
#include "runner/vpn_channel.h"
#include "tests/support/fake_runner.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTimer>

namespace orbvane::devtool::vpn_command {
namespace {

using Json = nlohmann::ordered_json;

// Builds the app's core services and object graph in this process, joins them through an
// in-process messenger to a scripted or a hosted runner, and performs one VPN controller
// operation. vpnCommand sets the parts up from the bottom: core, messenger, runner, recorder,
// graph. run() then performs the operation and, except for rotate, polls until the tunnel settles,
// while settle() turns an exception into text for stderr. The recorder sits between graph and
// messenger, so it sees each call as the app sends it.
const ArgTable kOptions{
    {"--fake-runner", ArgKind::value, "FILE"},
    {"--support-dir", ArgKind::value, "DIR"},
    {"--record", ArgKind::value, "FILE"},
    {"--api-bases", ArgKind::value, "URL,URL"},
};
const CommandSyntax kSyntax{"vpn",
                            {Args::usage(kOptions) + " connect|disconnect|repair|rotate"},
                            "one VPN controller operation over --prefs and --keychain; prints the final tunnel state "
                            "(--fake-runner and --support-dir exclude each other)"};

// The app's end of the messenger, keeping the last "startVpn" call.
class RecordingMessenger : public ChannelMessenger {
public:
    // Keeps only a reference, so the inner messenger must outlive this one.
    explicit RecordingMessenger(ChannelMessenger& inner) : _inner(inner) {}

    // Notes the arguments before forwarding, because the call is moved away in the last line. A
    // start that later fails is therefore recorded too, and a later start replaces an earlier one.
    QCoro::Task<QVariant> send(QString channel, MethodCall call) override
    {
        if (channel == QLatin1String(VpnPlatformChannel::kMethodChannel) && call.method == QLatin1String("startVpn"))
            lastStart = call.arguments;
        return _inner.send(std::move(channel), std::move(call));
    }
    // Passed straight through, so messages from the runner reach the app's handlers without being
    // recorded.
    void setMessageHandler(const QString& channel, MessageHandler handler) override
    {
        _inner.setMessageHandler(channel, std::move(handler));
    }

    // Stays an invalid QVariant until a "startVpn" call goes through; vpnCommand uses that to skip
    // the file when nothing was started.
    QVariant lastStart;

private:
    ChannelMessenger& _inner;
};

struct Options {
    QString fakeRunner;
    QString supportDir;
    QString record;
    QStringList apiBases;
    QString operation;
};

Options parseOptions(const DevtoolContext& ctx, const QStringList& words)
{
    const Args parsed = Args::parse(words, kOptions, Args::Order::optionsFirst);
    const QStringList& args = parsed.words();
    Options options;
    options.fakeRunner = parsed.value("--fake-runner");
    options.supportDir = parsed.value("--support-dir", ctx.supportDir);
    options.record = parsed.value("--record");
    // "A,B" gives two entries and "A" gives one, which the size check below refuses. An empty list
    // means the option was not given.
    if (const auto bases = parsed.optional("--api-bases"))
        options.apiBases = bases->split(QLatin1Char(','));
    if (args.size() != 1 || !QStringList{"connect", "disconnect", "repair", "rotate"}.contains(args.first()))
        throw kSyntax.usageError();
    if (!options.apiBases.isEmpty() && options.apiBases.size() != 2)
        throw UsageError("--api-bases takes two bases: the account server's, then the relay's");
    options.operation = args.first();
    return options;
}

// Waits without blocking: the event loop keeps running, so replies and status messages arrive in
// the meantime. The timer lives in the coroutine's frame and so survives the suspension.
QCoro::Task<void> pause(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// The operation's result as printed; its failure passes on.
QCoro::Task<QString> run(QString operation, CoreServices& core, CoreGraph& app)
{
    VpnController& controller = app.vpnController();
    // Rotate returns the text of rotateDefaultServer at once and skips the wait for a settled
    // state below.
    if (operation == QLatin1String("rotate")) {
        auto rotating = rotateDefaultServer(controller, core.serverList());
        co_return co_await std::move(rotating);
    }
    if (operation == QLatin1String("connect")) {
        auto connecting = controller.connect();
        co_await std::move(connecting);
    } else if (operation == QLatin1String("disconnect")) {
        auto disconnecting = controller.disconnect();
        co_await std::move(disconnecting);
    } else {
        // Only "repair" gets here: parseOptions admits four names and the other three are handled
        // above.
        auto repairing = controller.repairConnection();
        co_await std::move(repairing);
    }
    // A starting engine reports "connecting" first. The state printed is
    // where the tunnel settles, as "orbvane/vpn_status" delivered it.
    for (int waited = 0; waited <= 10000; waited += 100) {
        auto asked = app.vpnChannel().getStatus();
        const VpnState reported = co_await std::move(asked);
        // Both sides must agree. The runner's answer alone could be ahead of the status messages,
        // and the printed state is taken from the notifier.
        if (reported != VpnState::connecting && app.vpnStatus().state() == reported)
            break;
        auto pausing = pause(100);
        co_await std::move(pausing);
    }
    // Reached when the state has settled or after 101 rounds (waited from 0 to 10000 in steps of
    // 100), a little over ten seconds. Running out of rounds is no failure: the notifier's current
    // state is printed, even "connecting", and "disconnected" if it has none.
    const VpnState state = app.vpnStatus().state().value_or(VpnState::disconnected);
    co_return enumNames(state).at(int(state));
}

// An empty failure text stands for success, and only then is the printed text used.
struct Outcome {
    QString printed;
    QString failure;
};

// Reduces any std::exception to its what() text, since the caller only prints it.
QCoro::Task<Outcome> settle(QCoro::Task<QString> task)
{
    Outcome outcome;
    try {
        outcome.printed = co_await std::move(task);
    } catch (const std::exception& error) {
        outcome.failure = QString::fromUtf8(error.what());
    }
    co_return outcome;
}

int vpnCommand(DevtoolContext& ctx, const QStringList& args)
{
    const Options options = parseOptions(ctx, args);
    if (ctx.prefsPath.isEmpty())
        throw UsageError("vpn needs --prefs FILE");
    CoreServices::Options coreOptions;
    coreOptions.paths = ctx.paths();
    coreOptions.preferences = std::make_unique<PreferenceStore>(ctx.prefsPath);
    coreOptions.keychain = createKeychain(ctx.keychainKind, ctx.paths().secretsDir());
    // Replaces the core's clock only. The waits in this command run on QTimer and still take real
    // time.
    if (ctx.fixedNowMs)
        coreOptions.clock = std::make_unique<ManualClock>(*ctx.fixedNowMs);
    // parseOptions has made sure that a list that isn't empty holds exactly two bases, so both
    // indexes exist.
    if (!options.apiBases.isEmpty()) {
        coreOptions.billing.accountBase = options.apiBases[0];
        coreOptions.billing.relayBase = options.apiBases[1];
    }
    CoreServices core(std::move(coreOptions));
    core.reconcileSlots();

    InProcessMessenger messenger;
    // Declared outside the branches so that the chosen runner outlives the graph. Destruction runs
    // in reverse, so the VpnChannel goes before the defaults and the login item it was built with.
    std::unique_ptr<test::FakeRunner> fake;
    std::unique_ptr<RunnerDefaults> defaults;
    std::unique_ptr<LoginItem> loginItem;
    std::unique_ptr<VpnChannel> runner;
    if (!options.fakeRunner.isEmpty()) {
        const Json script = Json::parse(ctx.readInput(options.fakeRunner).toStdString(), nullptr, false);
        if (script.is_discarded())
            throw UsageError(QStringLiteral("%1 is not JSON").arg(options.fakeRunner));
        fake = std::make_unique<test::FakeRunner>(messenger.platformEnd());
        fake->load(script);
    } else {
        defaults = std::make_unique<RunnerDefaults>(RunnerDefaults::defaultPath());
        loginItem = std::make_unique<LoginItem>(
            LoginItem::defaultEntryPath(),
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("halvora-connect")));
        runner = std::make_unique<VpnChannel>(
            messenger.platformEnd(),
            VpnChannelDependencies{*defaults, *loginItem, HelperLayout::fromEnvironment(options.supportDir)});
    }
    RecordingMessenger recording(messenger.appEnd());
    int exitCode = 0;
    {
        // Declared before the graph that is given it, so it is destroyed later. The block ends the
        // graph before the recorder, the runner and the core.
        QtTimerSource timers;
        CoreGraph app(core, recording, timers);
        // The owner check reads the first status the runner reports.
        for (int waited = 0; !app.vpnStatus().state() && waited < 3000; waited += 20)
            ctx.wait(pause(20));
        // Comes after at most 150 pauses of 20 ms (waited from 0 to 2980). If no status has
        // arrived by then, the operation runs all the same.
        const Outcome outcome = ctx.wait(settle(run(options.operation, core, app)));
        if (!outcome.failure.isEmpty()) {
            ctx.err() << outcome.failure << "\n";
            exitCode = 1;
        } else {
            ctx.out() << outcome.printed << "\n";
        }
        // Does not depend on the outcome: a failed connect still leaves its arguments in the file
        // if the start call was sent.
        if (!options.record.isEmpty() && recording.lastStart.isValid()) {
            QFile file(options.record);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw UsageError(QStringLiteral("cannot write %1").arg(options.record));
            file.write(QByteArray::fromStdString(variantToJson(recording.lastStart).dump()));
        }
        // Waits for the flush while the graph still exists, after a failed operation as well as a
        // successful one.
        ctx.wait(core.flush());
    }
    return exitCode;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, vpnCommand);

} // namespace orbvane::devtool::vpn_command
