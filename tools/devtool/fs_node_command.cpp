// fs-node --slot ID --account FILE [--state DIR] [--relays FILE] [--api-host H:P]
//         [--ca FILE] [--interfaces FILE|system] [--bind ADDR] [--ice-local ADDR]...
// fs-node --autostart [--account SLOT=FILE]... [--state DIR]
// Runs one slot's file-server controller headless (its server on ADDR,
// 127.0.0.1 unless given) until SIGTERM or "quit". FILE is the account as
// the account server sends it; --relays the account's relays as
// "/app/fs-relays" answers them (a JSON array of {"host", "region",
// "weight"}); --api-host the service's relay that is always known; --ca a
// CA the relays' certificates chain to; --interfaces a JSON array of
// {"name", "addresses"} or "system" (none: no address is known, so nothing
// on a real network is published or swept); --ice-local the addresses P2P
// links gather ICE candidates on, stored as the ICE address setting. Commands
// come from stdin, one a line; every reply and event is one JSON line on
// stdout; the "[p2p] ..." lines go to stderr. With --autostart it runs the
// slot autostart over every slot of the preference file instead, each slot's
// account read from its FILE, and reports every kick.
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "channel/platform_exception.h"
#include "core/app/core_services.h"
#include "core/fileserver/apply_account_to_file_server.h"
#include "core/fileserver/file_server_controller.h"
#include "core/fileserver/slot_autostart_service.h"
#include "core/network/fs_relay.h"
#include "core/relay/local_addresses.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/util/json_qstring.h"
#include "core/util/json_text.h"
#include "core/util/json_variant.h"
#include "core/util/qt_timer_source.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/fs_node.h"
#include "tools/devtool/until_stopped.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMap>

#include <functional>
#include <memory>
#include <utility>

namespace orbvane::devtool::fs_node_command {
namespace {

using Json = nlohmann::ordered_json;

// Where every JSON line goes; set while the node runs.
QTextStream* lineOut = nullptr;

void emitLine(const Json& json)
{
    if (!lineOut)
        return;
    *lineOut << fromStd(json.dump()) << "\n";
    lineOut->flush();
}

QtMessageHandler previousHandler = nullptr;

// The controller's log lines become events; everything else goes where it
// went before.
void forwardLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QLatin1String(context.category).startsWith(QLatin1String("orbvane.fileserver"))) {
        emitLine(Json{{"event", "log"}, {"message", toStd(message)}});
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

const ArgTable kNodeOptions{
    {"--slot", ArgKind::value, "ID", true},
    {"--account", ArgKind::value, "FILE", true},
    {"--state", ArgKind::value, "DIR"},
    {"--relays", ArgKind::value, "FILE"},
    {"--api-host", ArgKind::value, "H:P"},
    {"--ca", ArgKind::value, "FILE"},
    {"--interfaces", ArgKind::value, "FILE|system"},
    {"--bind", ArgKind::value, "ADDR"},
    {"--ice-local", ArgKind::list, "ADDR"},
};
const ArgTable kAutostartOptions{
    {"--autostart", ArgKind::flag, {}, true},
    {"--account", ArgKind::list, "SLOT=FILE"},
    {"--state", ArgKind::value, "DIR"},
};

const CommandSyntax kSyntax{
    "fs-node",
    {Args::usage(kNodeOptions), Args::usage(kAutostartOptions)},
    "(needs --prefs; commands on stdin: start, stop, restart, state, sync [force] [PEER...], set-root PATH, "
    "set-port N, set-credentials U P, set-remote on|off [by-user], import-files [--folder F] PATH..., "
    "import-text TEXT, delete PATH, account FILE, relays, select-relay H, fastest-relay, share add PATH | "
    "remove ID | readonly ID on|off | regen ID, shares, p2p bridge PEER, p2p state, addresses, rescan, "
    "reset-sync, sync-enabled on|off, set-autooff MIN, quit); --autostart runs the slot autostart over every "
    "slot and prints each kick",
};

struct NodeOptions {
    QString slot;
    QString accountFile;
    QString stateDir;
    QString relaysFile;
    QString apiHost;
    QString caFile;
    QString interfaces;
    QString bind;
    bool autostart = false;
    // --autostart: slot id to its account file.
    QMap<QString, QString> slotAccounts;
    QStringList iceLocal;
};

NodeOptions parseOptions(const QStringList& words)
{
    NodeOptions options;
    options.autostart = words.contains(QStringLiteral("--autostart"));
    if (options.autostart && words.contains(QStringLiteral("--slot")))
        throw UsageError("fs-node --autostart runs every slot; it takes no --slot");
    const Args args = Args::parse(words, options.autostart ? kAutostartOptions : kNodeOptions);
    if (!args.words().isEmpty())
        throw UsageError(QStringLiteral("unknown option %1").arg(args.words().first()).toStdString());
    if (const auto state = args.optional("--state"))
        options.stateDir = QDir(*state).absolutePath();
    if (options.autostart) {
        for (const QString& value : args.list("--account")) {
            const qsizetype eq = value.indexOf(QLatin1Char('='));
            if (eq <= 0)
                throw UsageError("--autostart takes --account SLOT=FILE");
            options.slotAccounts.insert(value.left(eq), value.mid(eq + 1));
        }
        return options;
    }
    args.requireMarked(QStringLiteral("fs-node"));
    options.slot = args.value("--slot");
    options.accountFile = args.value("--account");
    options.relaysFile = args.value("--relays");
    options.apiHost = args.value("--api-host");
    options.caFile = args.value("--ca");
    options.interfaces = args.value("--interfaces");
    options.bind = args.value("--bind");
    options.iceLocal = args.list("--ice-local");
    return options;
}

QList<FsRelay> readRelays(DevtoolContext& ctx, const QString& file)
{
    const auto json = parseJson(QString::fromUtf8(ctx.readInput(file)));
    if (!json || !json->is_array())
        throw UsageError(QStringLiteral("%1 does not hold a JSON array of relays").arg(file).toStdString());
    QList<FsRelay> relays;
    try {
        for (const auto& item : *json)
            relays.append(FsRelay::fromJson(item));
    } catch (const std::exception& e) {
        throw UsageError(QStringLiteral("%1: %2").arg(file, QString::fromUtf8(e.what())).toStdString());
    }
    return relays;
}

std::function<QList<LocalAddresses::Interface>()> interfacesFrom(DevtoolContext& ctx, const QString& option)
{
    if (option.isEmpty())
        return {};
    if (option == QLatin1String("system"))
        return LocalAddresses::system;
    try {
        const auto listed = LocalAddresses::fromJsonText(QString::fromUtf8(ctx.readInput(option)));
        return [listed] { return listed; };
    } catch (const std::invalid_argument& e) {
        throw UsageError(QStringLiteral("%1: %2").arg(option, QString::fromUtf8(e.what())).toStdString());
    }
}

// A stand-in runner: answers the tray summary and reports it.
void answerTray(InProcessMessenger& messenger)
{
    MethodChannel vpn(QStringLiteral("orbvane/vpn"), messenger.platformEnd());
    vpn.setMethodCallHandler([](MethodCall call) -> QCoro::Task<QVariant> {
        if (call.method != QLatin1String("setTallowickTray"))
            throw MissingPluginException(QStringLiteral("orbvane/vpn"), call.method);
        Json event{{"event", "tray"}};
        const auto arguments = variantToJson(call.arguments);
        for (const auto& [key, value] : arguments.items())
            event[key] = value;
        emitLine(event);
        co_return QVariant();
    });
}

// The slot autostart over every slot of the preference file; each kick is
// reported. A slot without an account file counts as not signed in.
int fsAutostart(DevtoolContext& ctx, const NodeOptions& options)
{
    QMap<QString, BillingAccount> accounts;
    for (auto it = options.slotAccounts.cbegin(); it != options.slotAccounts.cend(); ++it)
        accounts.insert(it.key(), readAccountFile(ctx, it.value()));
    auto& services = ctx.services();
    services.reconcileSlots();
    QtTimerSource timers;
    SlotAutostartService autostart(SlotAutostartDeps{
        .routing = services.routing(),
        .controllerFor = [&services](const QString& id) { return services.fileServerController(id); },
        .getAccount = [accounts](QString id) -> QCoro::Task<BillingAccount> {
            BillingAccount account = accounts.value(id);
            co_return account;
        },
        .clock = services.clock(),
        .timers = timers,
    });
    QObject::connect(&autostart, &SlotAutostartService::kicked, &autostart, [](bool settled) {
        emitLine(Json{{"event", "kick"}, {"settled", settled}});
    });
    UntilStopped loop;
    auto starting = autostart.ensureStarted();
    loop.readInputLines(
        [&loop](const QString& line) {
            if (line.trimmed() == QLatin1String("quit"))
                loop.stop();
        },
        [&loop] { loop.stop(); });
    emitLine(Json{{"event", "ready"}, {"slots", toStd(services.slotIds().join(QLatin1Char(',')))}});
    loop.run();
    autostart.dispose();
    for (const auto& id : services.slotIds())
        ctx.wait(services.fileServerController(id)->stop());
    ctx.flush();
    return 0;
}

int fsNode(DevtoolContext& ctx, const QStringList& args)
{
    const auto options = parseOptions(args);
    if (ctx.prefsPath.isEmpty())
        throw UsageError("fs-node needs --prefs FILE");
    lineOut = &ctx.out();
    // The index and the hash cache land in --state, else next to the
    // preference file, never in the user's own state folder.
    ctx.stateDir = !options.stateDir.isEmpty() ? options.stateDir : QFileInfo(ctx.prefsPath).absolutePath();
    if (options.autostart) {
        previousHandler = qInstallMessageHandler(forwardLog);
        const int code = fsAutostart(ctx, options);
        qInstallMessageHandler(previousHandler);
        lineOut = nullptr;
        return code;
    }
    const auto account = readAccountFile(ctx, options.accountFile);
    const auto relays = options.relaysFile.isEmpty() ? QList<FsRelay>() : readRelays(ctx, options.relaysFile);
    if (!options.caFile.isEmpty())
        ctx.trustCaFile(options.caFile);
    ctx.fileServerInterfaces = interfacesFrom(ctx, options.interfaces);
    ctx.fileServerApiRelay = options.apiHost;
    if (!options.bind.isEmpty() && !ctx.fileServerBind.setAddress(options.bind))
        throw UsageError(QStringLiteral("--bind: not an address: %1").arg(options.bind).toStdString());
    for (const QString& address : options.iceLocal)
        if (QHostAddress parsed; !parsed.setAddress(address))
            throw UsageError(QStringLiteral("--ice-local: not an address: %1").arg(address).toStdString());
    if (!options.iceLocal.isEmpty())
        ctx.wait(ctx.prefs().setValue(prefkeys::kP2pIceLocalAddresses, options.iceLocal));
    QLoggingCategory::setFilterRules(QStringLiteral("orbvane.relay.debug=true"));
    InProcessMessenger messenger;
    answerTray(messenger);
    previousHandler = qInstallMessageHandler(forwardLog);
    ctx.messenger = &messenger.appEnd();
    auto& services = ctx.services();
    services.reconcileSlots();
    auto* controller = services.fileServerController(options.slot);
    if (!controller)
        throw UsageError(QStringLiteral("no slot %1").arg(options.slot).toStdString());
    auto lastSync = std::make_shared<std::pair<bool, SyncInfo>>(false, controller->state().syncInfo);
    QObject::connect(controller, &NotifierBase::changed, controller, [controller, lastSync] {
        const auto& state = controller->state();
        emitLine(Json{{"event", "state"}, {"state", state.toJson()}});
        // A pass ended (or a gate stopped one) when syncing went off or the
        // outcome changed.
        const bool ended = (lastSync->first && !state.syncing) || lastSync->second != state.syncInfo;
        *lastSync = {state.syncing, state.syncInfo};
        if (ended && !state.syncing)
            emitLine(Json{{"event", "sync"}, {"info", state.syncInfo.toJson()}, {"errors", Json(state.syncErrors)}});
    });
    ctx.wait(controller->ready());
    ctx.wait(applyAccountToFileServer(account, *controller));
    if (!options.relaysFile.isEmpty())
        ctx.wait(controller->setFsRelays(relays));

    UntilStopped loop;
    QStringList accountDevices;
    for (const auto& device : account.devices)
        accountDevices.append(QStringLiteral("d") + QString::number(device.deviceId));
    FsNode node(ctx, *controller, accountDevices, emitLine, [&loop] { loop.stop(); });
    // The end of input counts as "quit" once the commands before it are done.
    loop.readInputLines([&node](const QString& line) { node.submit(line); },
                        [&node] { node.submit(QStringLiteral("quit")); });
    emitLine(Json{{"event", "ready"}, {"slot", toStd(options.slot)}});
    loop.run();

    ctx.wait(controller->stop());
    ctx.flush();
    qInstallMessageHandler(previousHandler);
    lineOut = nullptr;
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, fsNode);

} // namespace orbvane::devtool::fs_node_command
