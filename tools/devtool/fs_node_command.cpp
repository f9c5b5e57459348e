// fs-node --slot ID --account FILE [--state DIR] [--relays FILE] [--api-host H:P]
//         [--ca FILE] [--interfaces FILE|system] [--bind ADDR]
// Runs one slot's file-server controller headless (its server on ADDR,
// 127.0.0.1 unless given) until SIGTERM or "quit". FILE is the account as
// the account server sends it; --relays the account's relays as
// "/app/fs-relays" answers them (a JSON array of {"host", "region",
// "weight"}); --api-host the service's relay that is always known; --ca a
// CA the relays' certificates chain to; --interfaces a JSON array of
// {"name", "addresses"} or "system" (none: no address is known, so nothing
// on a real network is published or swept). Commands come from stdin, one a
// line; every reply and event is one JSON line on stdout.
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "channel/platform_exception.h"
#include "core/app/core_services.h"
#include "core/fileserver/apply_account_to_file_server.h"
#include "core/fileserver/file_server_controller.h"
#include "core/fileserver/folder_root_conflict.h"
#include "core/network/billing_account.h"
#include "core/network/fs_relay.h"
#include "core/relay/local_addresses.h"
#include "core/util/json_text.h"
#include "core/util/json_variant.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>

#include <csignal>
#include <deque>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace orbvane::devtool {
namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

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

struct NodeOptions {
    QString slot;
    QString accountFile;
    QString stateDir;
    QString relaysFile;
    QString apiHost;
    QString caFile;
    QString interfaces;
    QString bind;
};

NodeOptions parseOptions(const QStringList& args)
{
    NodeOptions options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (i + 1 >= args.size())
            throw UsageError(QStringLiteral("%1 needs a value").arg(arg).toStdString());
        const QString value = args[++i];
        if (arg == QLatin1String("--slot"))
            options.slot = value;
        else if (arg == QLatin1String("--account"))
            options.accountFile = value;
        else if (arg == QLatin1String("--state"))
            options.stateDir = QDir(value).absolutePath();
        else if (arg == QLatin1String("--relays"))
            options.relaysFile = value;
        else if (arg == QLatin1String("--api-host"))
            options.apiHost = value;
        else if (arg == QLatin1String("--ca"))
            options.caFile = value;
        else if (arg == QLatin1String("--interfaces"))
            options.interfaces = value;
        else if (arg == QLatin1String("--bind"))
            options.bind = value;
        else
            throw UsageError(QStringLiteral("unknown option %1").arg(arg).toStdString());
    }
    if (options.slot.isEmpty() || options.accountFile.isEmpty())
        throw UsageError("fs-node needs --slot and --account");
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

Json shareJson(const FileServerState& state, const FolderShare& share)
{
    Json json = share.toJson();
    json["url"] = toStd(state.shareUrl(share));
    json["status"] = state.shareStatus.value(share.id).toJson();
    return json;
}

Json textList(const QStringList& texts)
{
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(toStd(text));
    return list;
}

BillingAccount readAccount(DevtoolContext& ctx, const QString& file)
{
    const auto json = parseJson(QString::fromUtf8(ctx.readInput(file)));
    if (!json || !json->is_object())
        throw UsageError(QStringLiteral("%1 does not hold a JSON object").arg(file).toStdString());
    try {
        return BillingAccount::fromJson(*json);
    } catch (const std::exception& e) {
        throw UsageError(QStringLiteral("%1: %2").arg(file, QString::fromUtf8(e.what())).toStdString());
    }
}

// The words of a command line as a shell splits them: blanks separate,
// single quotes keep everything, double quotes keep all but a backslash
// escape, a backslash outside quotes escapes the next character.
QStringList splitWords(const QString& line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quote == QLatin1Char('\'')) {
            if (c == quote)
                quote = QChar();
            else
                word.append(c);
        } else if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            word.append(line[++i]);
            inWord = true;
        } else if (quote == QLatin1Char('"')) {
            if (c == quote)
                quote = QChar();
            else
                word.append(c);
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words.append(std::exchange(word, QString()));
            inWord = false;
        } else {
            word.append(c);
            inWord = true;
        }
    }
    if (!quote.isNull())
        throw UsageError("unterminated quote");
    if (inWord)
        words.append(word);
    return words;
}

int portArgument(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("not a port number: %1").arg(text).toStdString());
    return port;
}

// One node: the controller, its commands in arrival order and its events.
class FsNode {
public:
    FsNode(DevtoolContext& ctx, FileServerController& controller, QEventLoop& loop, QStringList accountDevices)
        : _ctx(ctx), _controller(controller), _loop(loop), _accountDevices(std::move(accountDevices))
    {
    }

    void submit(const QString& line)
    {
        if (line.trimmed().isEmpty())
            return;
        _pending.push_back(line);
        if (!_busy) {
            auto draining = drain();
        }
    }

    bool quitting() const { return _quitting; }

private:
    QCoro::Task<void> drain()
    {
        _busy = true;
        while (!_pending.empty() && !_quitting) {
            const QString line = _pending.front();
            _pending.pop_front();
            auto handling = handle(line);
            co_await std::move(handling);
        }
        _busy = false;
    }

    QCoro::Task<void> handle(QString line)
    {
        QStringList words;
        QString verb = line.trimmed().section(QLatin1Char(' '), 0, 0);
        Json reply{{"reply", toStd(verb)}};
        try {
            words = splitWords(line);
            verb = words.value(0);
            auto running = run(verb, words.mid(1));
            Json result = co_await std::move(running);
            reply["ok"] = true;
            reply["result"] = std::move(result);
        } catch (const std::exception& e) {
            reply["ok"] = false;
            reply["error"] = e.what();
        }
        emitLine(reply);
        if (_quitting)
            _loop.quit();
    }

    QCoro::Task<Json> run(QString verb, QStringList args)
    {
        auto stateJson = [this] { return _controller.state().toJson(); };
        if (verb == QLatin1String("start") && args.isEmpty()) {
            auto starting = _controller.start();
            co_await std::move(starting);
            // As the app's account refresh does once the server runs.
            auto firstPass = syncInBackground(_accountDevices);
            co_return stateJson();
        }
        if (verb == QLatin1String("sync")) {
            const bool force = args.value(0) == QLatin1String("force");
            const QStringList peers = force ? args.mid(1) : args;
            auto syncing = _controller.syncWithDevices(peers.isEmpty() ? _accountDevices : peers, force);
            co_await std::move(syncing);
            co_return _controller.state().syncInfo.toJson();
        }
        if (verb == QLatin1String("stop") && args.isEmpty()) {
            auto stopping = _controller.stop();
            co_await std::move(stopping);
            co_return stateJson();
        }
        if (verb == QLatin1String("restart") && args.isEmpty()) {
            auto restarting = _controller.restart();
            co_await std::move(restarting);
            co_return stateJson();
        }
        if (verb == QLatin1String("state") && args.isEmpty())
            co_return stateJson();
        if (verb == QLatin1String("set-root") && args.size() == 1) {
            auto setting = _controller.setRoot(QDir(args[0]).absolutePath());
            co_await std::move(setting);
            co_return stateJson();
        }
        if (verb == QLatin1String("set-port") && args.size() == 1) {
            auto setting = _controller.setPort(portArgument(args[0]));
            co_await std::move(setting);
            co_return stateJson();
        }
        if (verb == QLatin1String("set-credentials") && args.size() == 2) {
            auto setting = _controller.setCredentials(args[0], args[1]);
            co_await std::move(setting);
            co_return stateJson();
        }
        if (verb == QLatin1String("set-remote") && (args.size() == 1 || args.size() == 2)) {
            const QString& mode = args[0];
            if (mode != QLatin1String("on") && mode != QLatin1String("off"))
                throw UsageError("set-remote on|off [by-user]");
            if (args.size() == 2 && args[1] != QLatin1String("by-user"))
                throw UsageError("set-remote on|off [by-user]");
            auto setting = _controller.setRemoteEnabled(mode == QLatin1String("on"), args.size() == 2);
            co_await std::move(setting);
            co_return stateJson();
        }
        if (verb == QLatin1String("import-files") && !args.isEmpty()) {
            std::optional<QString> folder;
            if (args[0] == QLatin1String("--folder")) {
                if (args.size() < 3)
                    throw UsageError("import-files [--folder F] PATH...");
                folder = QDir(args[1]).absolutePath();
                args = args.mid(2);
            }
            QStringList paths;
            for (const auto& path : std::as_const(args))
                paths.append(QDir(path).absolutePath());
            auto importing = _controller.importSharedFiles(paths, folder);
            co_return Json(co_await std::move(importing));
        }
        if (verb == QLatin1String("import-text") && args.size() == 1) {
            auto importing = _controller.importSharedText(args[0], std::nullopt);
            co_return Json(co_await std::move(importing));
        }
        if (verb == QLatin1String("delete") && args.size() == 1) {
            auto deleting = _controller.deleteToTrash(QDir(args[0]).absolutePath());
            co_return Json(co_await std::move(deleting));
        }
        if (verb == QLatin1String("account") && args.size() == 1) {
            auto applying = applyAccountToFileServer(readAccount(_ctx, args[0]), _controller);
            co_await std::move(applying);
            co_return stateJson();
        }
        if (verb == QLatin1String("relays") && args.isEmpty())
            co_return Json{{"hosts", textList(_controller._relayHosts())},
                           {"preferred", toStd(_controller.preferredRelayHost())},
                           {"current", toStd(_controller.state().remoteRelayHost)}};
        if (verb == QLatin1String("select-relay") && args.size() == 1) {
            auto selecting = _controller.selectRelay(args[0]);
            co_await std::move(selecting);
            co_return Json(toStd(_controller.preferredRelayHost()));
        }
        if (verb == QLatin1String("fastest-relay") && args.isEmpty()) {
            auto detecting = _controller.detectFastestRelay();
            co_return Json(toStd(co_await std::move(detecting)));
        }
        if (verb == QLatin1String("share") && !args.isEmpty()) {
            auto sharing = runShare(args);
            co_return co_await std::move(sharing);
        }
        if (verb == QLatin1String("shares") && args.isEmpty()) {
            Json list = Json::array();
            for (const auto& share : _controller.state().shares)
                list.push_back(shareJson(_controller.state(), share));
            co_return list;
        }
        if (verb == QLatin1String("addresses") && args.isEmpty()) {
            const auto record = _controller._enumerateAddresses(_controller.state().boundPort);
            co_return Json{{"lan", textList(record.lan)}, {"tunnel", textList(record.tunnel)}};
        }
        if (verb == QLatin1String("quit") && args.isEmpty()) {
            _quitting = true;
            co_return Json();
        }
        throw UsageError(QStringLiteral("unknown command or arguments: %1").arg(verb).toStdString());
    }

    // share add PATH | remove ID | readonly ID on|off | regen ID
    QCoro::Task<Json> runShare(QStringList args)
    {
        const QString action = args[0];
        if (action == QLatin1String("add") && args.size() == 2) {
            auto adding = _controller.addFolderShare(QDir(args[1]).absolutePath());
            const auto id = co_await std::move(adding);
            if (!id)
                throw UsageError(toStd(_controller.state().error.value_or(QStringLiteral("no share made"))));
            const auto& state = _controller.state();
            for (const auto& share : state.shares)
                if (share.id == *id)
                    co_return shareJson(state, share);
            throw UsageError("the share went away");
        }
        if (action == QLatin1String("remove") && args.size() == 2) {
            auto removing = _controller.removeFolderShare(args[1]);
            co_await std::move(removing);
            co_return Json(true);
        }
        if (action == QLatin1String("readonly") && args.size() == 3 &&
            (args[2] == QLatin1String("on") || args[2] == QLatin1String("off"))) {
            auto setting = _controller.setFolderShareReadOnly(args[1], args[2] == QLatin1String("on"));
            co_await std::move(setting);
            co_return Json(true);
        }
        if (action == QLatin1String("regen") && args.size() == 2) {
            auto regenerating = _controller.regenerateFolderShareToken(args[1]);
            co_await std::move(regenerating);
            for (const auto& share : _controller.state().shares)
                if (share.id == args[1])
                    co_return shareJson(_controller.state(), share);
            throw UsageError("no such share");
        }
        throw UsageError("share add PATH | remove ID | readonly ID on|off | regen ID");
    }

    QCoro::Task<void> syncInBackground(QStringList peers)
    {
        QPointer<FileServerController> controller(&_controller);
        try {
            auto syncing = _controller.syncWithDevices(std::move(peers));
            co_await std::move(syncing);
        } catch (const std::exception& e) {
            if (controller)
                emitLine(Json{{"event", "log"}, {"message", std::string("sync failed: ") + e.what()}});
        }
    }

    DevtoolContext& _ctx;
    FileServerController& _controller;
    QEventLoop& _loop;
    const QStringList _accountDevices;
    std::deque<QString> _pending;
    bool _busy = false;
    bool _quitting = false;
};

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

int fsNode(DevtoolContext& ctx, const QStringList& args)
{
    const auto options = parseOptions(args);
    if (ctx.prefsPath.isEmpty())
        throw UsageError("fs-node needs --prefs FILE");
    const auto account = readAccount(ctx, options.accountFile);
    const auto relays = options.relaysFile.isEmpty() ? QList<FsRelay>() : readRelays(ctx, options.relaysFile);
    if (!options.caFile.isEmpty())
        ctx.trustCaFile(options.caFile);
    ctx.fileServerInterfaces = interfacesFrom(ctx, options.interfaces);
    ctx.fileServerApiRelay = options.apiHost;
    if (!options.bind.isEmpty() && !ctx.fileServerBind.setAddress(options.bind))
        throw UsageError(QStringLiteral("--bind: not an address: %1").arg(options.bind).toStdString());
    InProcessMessenger messenger;
    answerTray(messenger);
    lineOut = &ctx.out();
    previousHandler = qInstallMessageHandler(forwardLog);
    ctx.messenger = &messenger.appEnd();
    // The index and the hash cache land in --state, else next to the
    // preference file, never in the user's own state folder.
    ctx.stateDir = !options.stateDir.isEmpty() ? options.stateDir : QFileInfo(ctx.prefsPath).absolutePath();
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
            emitLine(
                Json{{"event", "sync"}, {"info", state.syncInfo.toJson()}, {"errors", textList(state.syncErrors)}});
    });
    ctx.wait(controller->ready());
    ctx.wait(applyAccountToFileServer(account, *controller));
    if (!options.relaysFile.isEmpty())
        ctx.wait(controller->setFsRelays(relays));

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        throw DevtoolError("socketpair failed");
    QEventLoop loop;
    QStringList accountDevices;
    for (const auto& device : account.devices)
        accountDevices.append(QStringLiteral("d") + QString::number(device.deviceId));
    FsNode node(ctx, *controller, loop, accountDevices);
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &loop, [&] { loop.quit(); });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    QByteArray buffered;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char chunk[4096];
        const auto got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            // End of input: as "quit" once the commands before it are done.
            input.setEnabled(false);
            node.submit(QStringLiteral("quit"));
            return;
        }
        buffered.append(chunk, got);
        qsizetype end;
        while ((end = buffered.indexOf('\n')) >= 0) {
            node.submit(QString::fromUtf8(buffered.left(end)));
            buffered.remove(0, end + 1);
        }
    });
    emitLine(Json{{"event", "ready"}, {"slot", toStd(options.slot)}});
    loop.exec();

    ctx.wait(controller->stop());
    ctx.flush();
    qInstallMessageHandler(previousHandler);
    lineOut = nullptr;
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(
    "fs-node",
    "fs-node --slot ID --account FILE [--state DIR] [--relays FILE] [--api-host H:P] [--ca FILE] "
    "[--interfaces FILE|system] [--bind ADDR]   (needs --prefs; commands on stdin: start, "
    "stop, restart, state, sync [force] [PEER...], set-root PATH, set-port N, set-credentials U P, set-remote on|off "
    "[by-user], import-files [--folder F] PATH..., import-text TEXT, delete PATH, account FILE, "
    "relays, select-relay H, fastest-relay, share add PATH | remove ID | readonly ID on|off | "
    "regen ID, shares, addresses, quit)",
    fsNode);

} // namespace orbvane::devtool
