// runner-call: one call on the runner's "orbvane/vpn" channel, answered by
// the runner's own VpnChannel hosted here (daemon-backed calls reach the
// helper daemon over its socket, as in the application):
//
//   runner-call [--support-dir DIR] [--listen-status] [--watch-update] [--stay MS] [--app-answers FILE]
//               METHOD [ARGS-JSON]
//
// Prints the answer as one line of JSON. With --listen-status it listens on
// "orbvane/vpn_status" first and prints each event as {"status":"word"} as
// it comes; with --watch-update it prints each new state of the self-updater
// as {"update":{"status":…,"pct":…}}; --stay keeps listening MS milliseconds
// after the answer. Every call the runner makes on "orbvane/tray" prints as
// {"tray":"method","args":…}, and every call it makes on "orbvane/vpn"
// towards the app (the floating buttons' callbacks) as
// {"vpn":"method","args":…}; those are answered from --app-answers FILE, a
// JSON object of method → answer (a method it lacks gets the missing-method
// answer), as the app would. The floating buttons keep their places in the
// runner's own settings file, and each panel's window is named by its
// identifier ("vpn_c1"). A platform error prints
// {"code","message","details"} on stderr and exits 1; a method the runner
// does not handle exits 3. When the updater has handed over its package it
// ends the stay, as it ends the application.
#include "channel/event_channel.h"
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "channel/platform_exception.h"
#include "core/util/json_variant.h"
#include "runner/helper_layout.h"
#include "runner/login_item.h"
#include "runner/runner_defaults.h"
#include "runner/vpn_channel.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <optional>

namespace orbvane::devtool::runner_call_command {
namespace {

using Json = nlohmann::ordered_json;

Json optionalText(const QString& text)
{
    return text.isNull() ? Json(nullptr) : Json(text.toStdString());
}

QCoro::Task<void> untilTimeout(QTimer& timer)
{
    co_await timer;
}

void printLine(DevtoolContext& ctx, const Json& line)
{
    ctx.out() << QString::fromStdString(line.dump()) << "\n";
    ctx.out().flush();
}

struct Options {
    QString supportDir;
    bool listenStatus = false;
    bool watchUpdate = false;
    int stayMs = 0;
    // The app's answers to the runner's calls on "orbvane/vpn".
    std::optional<Json> appAnswers;
    QString method;
    QVariant arguments;
};

const ArgTable kOptions{
    {"--support-dir", ArgKind::value, "DIR"},  {"--listen-status", ArgKind::flag},
    {"--watch-update", ArgKind::flag},         {"--stay", ArgKind::value, "MS"},
    {"--app-answers", ArgKind::value, "FILE"},
};
const CommandSyntax kSyntax{"runner-call",
                            {Args::usage(kOptions) + " METHOD [ARGS-JSON]"},
                            "one \"orbvane/vpn\" call answered by the runner's channel, printed as JSON"};

Options parseOptions(const DevtoolContext& ctx, const QStringList& words)
{
    const Args parsed = Args::parse(words, kOptions, Args::Order::optionsFirst);
    const QStringList& args = parsed.words();
    Options options;
    options.supportDir = parsed.value("--support-dir", ctx.supportDir);
    options.listenStatus = parsed.flag("--listen-status");
    options.watchUpdate = parsed.flag("--watch-update");
    if (parsed.has("--stay")) {
        bool ok = false;
        options.stayMs = parsed.value("--stay").toInt(&ok);
        if (!ok || options.stayMs < 0)
            throw UsageError("--stay needs milliseconds");
    }
    if (parsed.has("--app-answers")) {
        QFile file(parsed.value("--app-answers"));
        if (!file.open(QIODevice::ReadOnly))
            throw UsageError("--app-answers: cannot read " + file.fileName());
        Json answers = Json::parse(file.readAll().toStdString(), nullptr, false);
        if (!answers.is_object())
            throw UsageError("--app-answers needs a JSON object of method → answer");
        options.appAnswers = std::move(answers);
    }
    if (args.isEmpty() || args.size() > 2)
        throw kSyntax.usageError();
    options.method = args[0];
    if (args.size() == 2) {
        const Json parsed = Json::parse(args[1].toStdString(), nullptr, false);
        if (parsed.is_discarded())
            throw UsageError("ARGS-JSON is not JSON");
        options.arguments = jsonToVariant(parsed);
    }
    return options;
}

int runnerCallCommand(DevtoolContext& ctx, const QStringList& args)
{
    const Options options = parseOptions(ctx, args);
    InProcessMessenger messenger;
    RunnerDefaults defaults(RunnerDefaults::defaultPath());
    // The runner's own entry, as the application would register it.
    const LoginItem loginItem(LoginItem::defaultEntryPath(),
                              QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("halvora-connect")));
    QTimer stay;
    stay.setSingleShot(true);
    VpnChannelDependencies dependencies{defaults, loginItem, HelperLayout::fromEnvironment(options.supportDir)};
    bool quit = false;
    dependencies.update.quit = [&stay, &quit] {
        quit = true;
        stay.start(0);
    };
    VpnChannel vpn(messenger.platformEnd(), std::move(dependencies));
    MethodChannel tray(QStringLiteral("orbvane/tray"), messenger.appEnd());
    tray.setMethodCallHandler([&ctx](MethodCall call) -> QCoro::Task<QVariant> {
        printLine(ctx, Json{{"tray", call.method.toStdString()}, {"args", variantToJson(call.arguments)}});
        co_return QVariant();
    });

    EventChannel status(QStringLiteral("orbvane/vpn_status"), messenger.appEnd());
    if (options.listenStatus) {
        ctx.wait(status.listen([&ctx](const QVariant& event) {
            ctx.out() << QString::fromStdString(Json{{"status", event.toString().toStdString()}}.dump()) << "\n";
            ctx.out().flush();
        }));
    }
    MethodChannel channel(QStringLiteral("orbvane/vpn"), messenger.appEnd());
    // The app's side of the runner's own calls on "orbvane/vpn".
    const std::optional<Json> appAnswers = options.appAnswers;
    channel.setMethodCallHandler([&ctx, appAnswers](MethodCall call) -> QCoro::Task<QVariant> {
        printLine(ctx, Json{{"vpn", call.method.toStdString()}, {"args", variantToJson(call.arguments)}});
        const std::string method = call.method.toStdString();
        if (!appAnswers || !appAnswers->contains(method))
            throw MissingPluginException(QStringLiteral("orbvane/vpn"), call.method);
        co_return jsonToVariant(appAnswers->at(method));
    });
    int exitCode = 0;
    try {
        const QVariant answer = ctx.wait(channel.invokeMethod(options.method, options.arguments));
        printLine(ctx, variantToJson(answer));
    } catch (const PlatformException& e) {
        const Json error{{"code", e.code().toStdString()},
                         {"message", optionalText(e.message())},
                         {"details", variantToJson(e.details())}};
        ctx.err() << QString::fromStdString(error.dump()) << "\n";
        ctx.err().flush();
        exitCode = 1;
    } catch (const MissingPluginException&) {
        ctx.err() << "orbvane-devtool: the runner does not handle " << options.method << "\n";
        ctx.err().flush();
        exitCode = 3;
    }
    // States are printed after the answer: the current one, then each change.
    const auto printUpdateState = [&ctx, &vpn] {
        const QVariantMap state = vpn.updateManager().state();
        printLine(ctx, Json{{"update",
                             {{"status", state.value(QStringLiteral("status")).toString().toStdString()},
                              {"pct", state.value(QStringLiteral("pct")).toLongLong()}}}});
    };
    if (options.watchUpdate) {
        printUpdateState();
        QObject::connect(&vpn.updateManager(), &UpdateManager::stateChanged, printUpdateState);
    }
    if (options.stayMs > 0 && !quit) {
        stay.start(options.stayMs);
        ctx.wait(untilTimeout(stay));
    }
    return exitCode;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, runnerCallCommand);

} // namespace orbvane::devtool::runner_call_command
