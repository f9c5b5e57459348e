// tray, buttons-place, unique-dest and headless: the tray bridge, the
// overlay actions, the intake of shared items and overlay actions, the
// buttons' place and the headless entries, over --prefs and --keychain.
// JSON lines on standard output, in order:
//   {"runner":METHOD,"args":ARGS}           a call to the runner (or host)
//   {"op":NAME,...}                         an operation started
//   {"notice":KEY,"where":"snack"|"runner"} a notice shown
// and last {"reply":VALUE} or {"error":{"code","message"}}.
#include "channel/in_process_messenger.h"
#include "channel/platform_exception.h"
#include "core/app/capture_state.h"
#include "core/storage/keychain_factory.h"
#include "core/storage/preference_store.h"
#include "core/util/app_error.h"
#include "core/util/json_variant.h"
#include "features/container/app_container.h"
#include "features/headless/headless_entries.h"
#include "features/home/runner_intake.h"
#include "features/tray/buttons_place_notifier.h"
#include "features/tray/quick_button_notifiers.h"
#include "features/tray/tray_bridge.h"
#include "features/tray/unique_dest.h"
#include "tests/support/fake_runner.h"
#include "tests/support/scripted_capture_services.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"
#include "tools/devtool/printing_messenger.h"
#include "tools/devtool/tray_stage.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QScopeGuard>

namespace orbvane::devtool::tray_commands {
namespace {

using Json = nlohmann::ordered_json;

// Each subcommand has its own table, and kTraySyntax below builds its help from them, so the
// tables have to be defined first.
const ArgTable kCallOptions{{"--fake-runner", ArgKind::value, "FILE", true},
                            {"--capture", ArgKind::value, "FILE"},
                            {"--api-bases", ArgKind::value, "A,R"},
                            {"--status", ArgKind::value, "WORD"}};
const ArgTable kOverlayOptions{{"--opened-app", ArgKind::flag},
                               {"--fake-runner", ArgKind::value, "FILE", true},
                               {"--capture", ArgKind::value, "FILE"}};
const ArgTable kSharedOptions{{"--fake-runner", ArgKind::value, "FILE", true},
                              {"--pick", ArgKind::value, "FOLDER"},
                              {"--pick-cancel", ArgKind::flag}};
const ArgTable kPlaceOptions{{"--fake-runner", ArgKind::value, "FILE", true}};
const ArgTable kHeadlessOptions{{"--host", ArgKind::value, "FILE", true}, {"--capture", ArgKind::value, "FILE"}};

const CommandSyntax kTraySyntax{
    "tray",
    {"call " + Args::usage(kCallOptions) + " METHOD [ARGS-JSON]", "overlay-action TEXT " + Args::usage(kOverlayOptions),
     "shared " + Args::usage(kSharedOptions)},
    "the tray bridge's answer to one runner call (--status: the VPN status it sees first), one pending overlay action "
    "(the runner answering TEXT) or the pending shared items; --capture scripts the capture services; JSON lines"};
const CommandSyntax kPlaceSyntax{"buttons-place",
                                 {"set float|tray|both " + Args::usage(kPlaceOptions)},
                                 "stores where the quick buttons live and prints the runner calls it sends"};
const CommandSyntax kUniqueDestSyntax{"unique-dest", {"DIR NAME"}, "the free path a note named NAME takes in DIR"};
const CommandSyntax kHeadlessSyntax{
    "headless",
    {"overlay-action " + Args::usage(kHeadlessOptions), "remote-autostart " + Args::usage(kHeadlessOptions),
     "notes-paste " + Args::usage(kHeadlessOptions)},
    "a headless entry against a host scripted in the fake runner's format on its channel; JSON lines"};

QVariant argumentsFrom(const QString& text)
{
    // No text means a call without arguments, which is an invalid QVariant and not an empty map.
    if (text.isEmpty())
        return {};
    const Json parsed = Json::parse(text.toStdString(), nullptr, false);
    if (parsed.is_discarded())
        throw UsageError("ARGS-JSON is not JSON");
    return jsonToVariant(parsed);
}

// Runs TASK to its end with the stage's event loop, then prints its reply
// or its error.
int finish(DevtoolContext& ctx, TrayStage& stage, QCoro::Task<QVariant> task)
{
    // The last line is only prepared in the branches and printed once after them. Each branch
    // settles the stage first, so that lines caused by work still under way come before the reply
    // or error, as the output format promises.
    Json last;
    try {
        const QVariant reply = ctx.wait(std::move(task));
        stage.settle();
        last = Json{{"reply", variantToJson(reply)}};
    } catch (const PlatformException& error) {
        // Caught ahead of the general case to keep the exception's own code; other exceptions are
        // reported with the plain code "error".
        stage.settle();
        last = Json{{"error", {{"code", error.code().toStdString()}, {"message", error.message().toStdString()}}}};
    } catch (const std::exception& error) {
        stage.settle();
        last = Json{{"error", {{"code", "error"}, {"message", error.what()}}}};
    }
    stage.print(last);
    // Only the top-level key counts: a reply such as {"reply":{"error":1}} still exits with 0.
    return last.contains("error") ? 1 : 0;
}

// Lets intake tasks without a result go through finish(), which prints their end as an empty
// reply. An exception from the inner task passes through the co_await and reaches finish()
// unchanged.
QCoro::Task<QVariant> replyingNull(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return QVariant();
}

int trayCall(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kCallOptions);
    // The words still begin with the subcommand, because tray() hands on its whole list. METHOD is
    // therefore word 1 and ARGS-JSON word 2, which makes two or three words valid.
    if (args.words().size() < 2 || args.words().size() > 3)
        throw kTraySyntax.usageError();
    const QVariant arguments = argumentsFrom(args.words().value(2));
    TrayStage stage(ctx, args.value("--fake-runner"), args.value("--capture"), args.value("--api-bases"));
    // The status is pushed and settled before the bridge exists and before printing starts, so the
    // bridge begins with it and the calls it causes do not appear among the method's own lines.
    if (const auto status = args.optional("--status")) {
        stage.runner().pushStatus(*status);
        stage.settle();
    }
    TrayBridge bridge(stage.container(), stage.shellLookup(), stage.hooks());
    stage.startPrinting();
    // The bridge is a local object that its task may use, so finish() has to run the task to its
    // end before this function returns.
    return finish(ctx, stage, bridge.handle(args.words().at(1), arguments));
}

int trayOverlayAction(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kOverlayOptions);
    if (args.words().size() != 2)
        throw kTraySyntax.usageError();
    TrayStage stage(ctx, args.value("--fake-runner"), args.value("--capture"), QString());
    // The answers to these two methods come from the command line: the pending action is TEXT, and
    // the second tells whether --opened-app was given. They are set before the intake asks for
    // them.
    stage.runner().script(QStringLiteral("consumePendingOverlayAction"),
                          test::FakeRunnerAnswer::reply(args.words().at(1)));
    stage.runner().script(QStringLiteral("consumeOverlayOpenedApp"),
                          test::FakeRunnerAnswer::reply(args.flag("--opened-app")));
    const TrayHooks& hooks = stage.hooks();
    // Stands in for the question whether to take over the VPN: it prints the request with its
    // owner and answers no, so the run needs nobody to confirm it. The hooks are held by reference
    // and belong to the stage, which is declared earlier and outlives the intake.
    RunnerIntake intake(stage.container(), stage.shellLookup(), hooks, [&hooks](QString owner) -> QCoro::Task<bool> {
        hooks.operation(QStringLiteral("confirmAndHandoffVpn"), {{"owner", owner}});
        co_return false;
    });
    stage.startPrinting();
    return finish(ctx, stage, replyingNull(intake.consumeOverlayAction()));
}

int trayShared(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kSharedOptions);
    if (args.words().size() != 1)
        throw kTraySyntax.usageError();
    TrayStage stage(ctx, args.value("--fake-runner"), QString(), QString());
    // "--pick Notes" scripts {"pick":"Notes"} and --pick-cancel scripts {"pick":null}; if both are
    // given, --pick wins. With neither, the capture services the container already has are left in
    // place.
    if (args.has("--pick") || args.flag("--pick-cancel")) {
        const Json pick = args.has("--pick") ? Json(args.value("--pick").toStdString()) : Json();
        stage.container().captureState().setCaptureServices(
            std::make_unique<test::ScriptedCaptureServices>(Json{{"pick", pick}}));
    }
    RunnerIntake intake(stage.container(), stage.shellLookup(), stage.hooks());
    stage.startPrinting();
    return finish(ctx, stage, replyingNull(intake.consumeSharedItems()));
}

// Passes the list on with the subcommand still in front, so the word counts in the three functions
// include it.
int tray(DevtoolContext& ctx, const QStringList& args)
{
    const QString sub = args.value(0);
    if (sub == QLatin1String("call"))
        return trayCall(ctx, args);
    if (sub == QLatin1String("overlay-action"))
        return trayOverlayAction(ctx, args);
    if (sub == QLatin1String("shared"))
        return trayShared(ctx, args);
    throw kTraySyntax.usageError();
}

int buttonsPlace(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kPlaceOptions);
    // The size test has to come first, as it protects the two at() calls. The allowed places are
    // asked from the notifier, so the command accepts the same set as the app.
    if (args.words().size() != 2 || args.words().at(0) != QLatin1String("set") ||
        !ButtonsPlaceNotifier::places().contains(args.words().at(1)))
        throw kPlaceSyntax.usageError();
    TrayStage stage(ctx, args.value("--fake-runner"), QString(), QString());
    stage.startPrinting();
    ctx.wait(stage.container().quickButtons().buttonsPlace().set(args.words().at(1)));
    // Gives calls that follow from the change time to be printed before the stage is torn down.
    // There is no reply line here; an error leaves as an exception.
    stage.settle();
    return 0;
}

int uniqueDestCommand(DevtoolContext& ctx, const QStringList& args)
{
    // The two words are taken as they stand, without option parsing.
    if (args.size() != 2)
        throw kUniqueDestSyntax.usageError();
    const std::optional<QString> path = uniqueDest(args.at(0), args.at(1));
    // An empty result means the name was refused. That is reported as a failure of the command and
    // not as wrong usage, since the number of words was right.
    if (!path)
        throw DevtoolError(
            QStringLiteral("refused: %1 is not a plain file name inside %2").arg(args.at(1), args.at(0)));
    ctx.out() << *path << "\n";
    return 0;
}

// The host of a headless entry: a fake runner on the entry's channel whose
// calls are printed as they come.
int headless(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kHeadlessOptions);
    if (args.words().size() != 1)
        throw kHeadlessSyntax.usageError();
    const QString entry = args.words().at(0);
    // Choosing the channel also checks the entry's name: an unknown one leaves the channel empty
    // and ends in the usage error just below. The final branch further down can therefore treat
    // whatever remains as notes-paste.
    const QString channel = entry == QLatin1String("overlay-action")     ? QStringLiteral("orbvane/overlay_action")
                            : entry == QLatin1String("remote-autostart") ? QStringLiteral("orbvane/remote_autostart")
                            : entry == QLatin1String("notes-paste")      ? QStringLiteral("orbvane/notes_paste")
                                                                         : QString();
    if (channel.isEmpty())
        throw kHeadlessSyntax.usageError();
    if (ctx.prefsPath.isEmpty())
        throw UsageError("this needs --prefs FILE");
    // Declared before the runners and the printing messenger, which use its two ends, so it is
    // destroyed after them.
    InProcessMessenger messenger;
    // Two runners share the platform end: the host answers on the entry's own channel from the
    // script, and the other listens on the default channel with no script loaded.
    test::FakeRunner host(messenger.platformEnd(), channel);
    test::FakeRunner runner(messenger.platformEnd());
    try {
        host.load(ctx.readJsonInput(args.value("--host")));
    } catch (const AppError& error) {
        throw UsageError(error.message());
    }
    const auto print = [&ctx](const Json& line) {
        ctx.out() << QString::fromStdString(line.dump()) << "\n";
        ctx.out().flush();
    };
    // Only calls on the entry's channel become lines; calls on other channels print nothing, which
    // keeps the output to the talk with the host.
    PrintingMessenger appEnd(messenger.appEnd(), [&print, &channel](const QString& to, const MethodCall& call) {
        if (to == channel)
            print(Json{{"runner", call.method.toStdString()}, {"args", variantToJson(call.arguments)}});
    });
    HeadlessOptions options;
    const QString prefs = ctx.prefsPath;
    const QString keychain = ctx.keychainKind;
    const AppPaths paths = ctx.paths();
    // Captures copies, so the factory does not depend on the context when it is called. The store
    // and keychain are made inside, giving each call its own set to hand over.
    options.services = [prefs, keychain, paths] {
        CoreServicesOptions services;
        services.paths = paths;
        services.preferences = std::make_unique<PreferenceStore>(prefs);
        services.keychain = createKeychain(keychain, paths.secretsDir());
        services.billing =
            BillingApiOptions{QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:1")};
        // The file server listens on the loopback address only and is told of no network
        // interfaces, so the result does not depend on the machine's network.
        services.fileServerBindAddress = QHostAddress(QHostAddress::LocalHost);
        services.fileServerInterfaces = [] { return QList<LocalAddresses::Interface>(); };
        return services;
    };
    if (const auto capture = args.optional("--capture")) {
        const Json script = ctx.readJsonInput(*capture);
        // The script is read once, up front, so an unreadable file shows before the entry starts.
        // Each call of the factory then gets fresh services over a copy of it.
        options.capture = [script] { return std::make_unique<test::ScriptedCaptureServices>(script); };
    }
    // The arguments are laid flat beside "op": an operation x with the argument owner=a prints
    // {"op":"x","owner":"a"}. An argument that is itself named "op" would replace the name.
    options.hooks.onOperation = [&print](const QString& name, const QVariantMap& arguments) {
        Json line{{"op", name.toStdString()}};
        for (auto it = arguments.cbegin(); it != arguments.cend(); ++it)
            line[it.key().toStdString()] = variantToJson(it.value());
        print(line);
    };
    // Only remote-autostart hands back an app to hold on to. It is declared after the messengers,
    // options and print function, so it is destroyed before them.
    std::unique_ptr<HeadlessApp> kept;
    if (entry == QLatin1String("overlay-action"))
        ctx.wait(overlayActionMain(appEnd, options));
    else if (entry == QLatin1String("remote-autostart"))
        kept = ctx.wait(remoteAutoStartMain(appEnd, options));
    else
        ctx.wait(notesPasteMain(appEnd, options));
    // kept is null for the other two entries. When an app was returned, its core is flushed before
    // the function ends and destroys it.
    if (kept)
        ctx.wait(kept->core().flush());
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kTraySyntax, tray);
ORBVANE_DEVTOOL_COMMAND(kPlaceSyntax, buttonsPlace);
ORBVANE_DEVTOOL_COMMAND(kUniqueDestSyntax, uniqueDestCommand);
ORBVANE_DEVTOOL_COMMAND(kHeadlessSyntax, headless);

} // namespace orbvane::devtool::tray_commands
