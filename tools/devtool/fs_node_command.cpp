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
#include "core/fileserver/folder_root_conflict.h"
#include "core/fileserver/slot_autostart_service.h"
#include "core/network/billing_account.h"
#include "core/network/fs_relay.h"
#include "core/p2p/p2p_session_manager.h"
#include "core/relay/local_addresses.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/json_text.h"
#include "core/util/json_variant.h"
#include "core/util/qt_timer_source.h"
#include "runner/quit_signals.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>

#include <QMap>

#include <csignal>
#include <deque>
#include <functional>
#include <memory>
#include <unistd.h>
#include <utility>

namespace orbvane::devtool {
namespace {

using Json = nlohmann::ordered_json;

// Where every JSON line goes; set while the node runs.
QTextStream* lineOut = nullptr;

// Drops the line while lineOut is null, which is the case until fsNode sets it and again after
// fsNode clears it. dump() without an indent escapes line breaks inside strings, so a log message
// of several lines still takes one line of output.
void emitLine(const Json& json)
{
    if (!lineOut)
        return;
    *lineOut << fromStd(json.dump()) << "\n";
    // Without the flush a program reading the other end of a pipe would wait for the buffer to
    // fill before it sees a reply or event.
    lineOut->flush();
}

// The handler that forwardLog replaced. It gets the messages that do not become events, and fsNode
// installs it again before it returns.
QtMessageHandler previousHandler = nullptr;

// The controller's log lines become events; everything else goes where it
// went before.
void forwardLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The test is on the prefix, so a category such as "orbvane.fileserver.x" becomes an event
    // too, while "orbvane.relay" goes to the previous handler. The category pointer may be null
    // and is checked before it is wrapped.
    if (context.category && QLatin1String(context.category).startsWith(QLatin1String("orbvane.fileserver"))) {
        emitLine(Json{{"event", "log"}, {"message", toStd(message)}});
        return;
    }
    // forwardLog is live before the result of qInstallMessageHandler is stored, so a message in
    // that gap can find this pointer still null.
    if (previousHandler)
        previousHandler(type, context, message);
}

// The option values as parseOptions found them; an empty field means the option was not given.
// Only stateDir is changed on the way, to an absolute path. Addresses and files are checked later,
// where fsNode uses them.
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

// Turns the words into NodeOptions or throws UsageError. A repeated option keeps its last value,
// except --ice-local, which collects them, and --account with --autostart, which keeps one file
// for each slot.
NodeOptions parseOptions(const QStringList& args)
{
    NodeOptions options;
    // Looked up before the loop because it decides what --account means; that way "--account
    // s1=a.json --autostart" works in either order.
    options.autostart = args.contains(QStringLiteral("--autostart"));
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--autostart"))
            continue;
        // --autostart is the one option without a value and is handled above. This check comes
        // before the name is compared, so an unknown option in last place is reported as needing a
        // value.
        if (i + 1 >= args.size())
            throw UsageError(QStringLiteral("%1 needs a value").arg(arg).toStdString());
        const QString value = args[++i];
        if (arg == QLatin1String("--slot"))
            options.slot = value;
        else if (arg == QLatin1String("--account") && options.autostart) {
            // Splits at the first '=': "s1=/tmp/a=b.json" gives slot "s1" and file
            // "/tmp/a=b.json". A result of -1 (no '=') or 0 (no slot id) is refused.
            const qsizetype eq = value.indexOf(QLatin1Char('='));
            if (eq <= 0)
                throw UsageError("--autostart takes --account SLOT=FILE");
            options.slotAccounts.insert(value.left(eq), value.mid(eq + 1));
        } else if (arg == QLatin1String("--account"))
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
        else if (arg == QLatin1String("--ice-local"))
            options.iceLocal.append(value);
        else
            throw UsageError(QStringLiteral("unknown option %1").arg(arg).toStdString());
    }
    // The two modes are told apart only once all words are read, since the options can come in any
    // order.
    if (options.autostart && !options.slot.isEmpty())
        throw UsageError("fs-node --autostart runs every slot; it takes no --slot");
    if (!options.autostart && (options.slot.isEmpty() || options.accountFile.isEmpty()))
        throw UsageError("fs-node needs --slot and --account");
    return options;
}

// One bad entry fails the whole list: whatever FsRelay::fromJson throws is rethrown as a
// UsageError that names the file. An empty array is valid and gives an empty list.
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

// Returns a function rather than a list. No option gives an empty function, "system" gives
// LocalAddresses::system itself, and a file is read once, here, so the function returns that same
// list at every call even if the file changes later.
std::function<QList<LocalAddresses::Interface>()> interfacesFrom(DevtoolContext& ctx, const QString& option)
{
    if (option.isEmpty())
        return {};
    if (option == QLatin1String("system"))
        return LocalAddresses::system;
    // Only std::invalid_argument is given the file name; any other exception from reading the file
    // leaves this function unchanged.
    try {
        const auto listed = LocalAddresses::fromJsonText(QString::fromUtf8(ctx.readInput(option)));
        return [listed] { return listed; };
    } catch (const std::invalid_argument& e) {
        throw UsageError(QStringLiteral("%1: %2").arg(option, QString::fromUtf8(e.what())).toStdString());
    }
}

// The share's own JSON with two keys that depend on the controller's state. A share without an
// entry in shareStatus gets a default status, so "status" is there either way.
Json shareJson(const FileServerState& state, const FolderShare& share)
{
    Json json = share.toJson();
    json["url"] = toStd(state.shareUrl(share));
    json["status"] = state.shareStatus.value(share.id).toJson();
    return json;
}

// A missing text becomes JSON null, so its key stays in the output and differs from an empty text,
// which becomes "".
Json optionalText(const std::optional<QString>& text)
{
    return text ? Json(toStd(*text)) : Json();
}

// No manager (no relay agent or device key yet): P2P is not available.
Json p2pStateJson(const P2pSessionManager* manager)
{
    // Made an array explicitly because a default Json is null; without peers, or without a
    // manager, the output is [] and not null.
    Json peers = Json::array();
    if (manager)
        for (const auto& peer : manager->peers())
            peers.push_back({{"device", toStd(peer.device)},
                             {"authority", optionalText(peer.authority)},
                             {"busy", peer.busy},
                             {"cooldownUntil", peer.cooldownUntil ? Json(*peer.cooldownUntil) : Json()}});
    return Json{{"available", manager && manager->available()}, {"peers", std::move(peers)}};
}

// An empty list gives [] for the same reason as in p2pStateJson, so a reader can iterate over the
// result without a null check.
Json textList(const QStringList& texts)
{
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(toStd(text));
    return list;
}

// Used for the account given at startup, for the autostart accounts and for the "account" command.
// In the last case handle() catches the UsageError, so a bad file gives an error reply and the
// node runs on.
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
    // Kept apart from the content of `word` so that an empty quoted argument counts:
    // "set-credentials bob ''" gives three words, the last of them empty.
    bool inWord = false;
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // Tested before the backslash, which is therefore an ordinary character between single
        // quotes.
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
            // A quote can open in the middle of a word and does not end it: a' 'b gives the single
            // word "a b".
            quote = c;
            inWord = true;
        } else if (c.isSpace()) {
            // Only a blank that follows a word ends one, so leading blanks and runs of blanks add
            // no empty words. std::exchange hands the word over and leaves it empty for the next.
            if (inWord)
                words.append(std::exchange(word, QString()));
            inWord = false;
        } else {
            word.append(c);
            inWord = true;
        }
    }
    // A quote still open at the end of the line refuses the whole line, so no command runs with a
    // half-read argument.
    if (!quote.isNull())
        throw UsageError("unterminated quote");
    // The last word has no blank after it to end it.
    if (inWord)
        words.append(word);
    return words;
}

// Tells numbers from other text and nothing more: "80x" throws, while 70000 is passed on to
// setPort as it is.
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
    // The context, the controller and the loop are held by reference and must outlive the node;
    // fsNode declares its loop before the node for this.
    FsNode(DevtoolContext& ctx, FileServerController& controller, QEventLoop& loop, QStringList accountDevices)
        : _ctx(ctx), _controller(controller), _loop(loop), _accountDevices(std::move(accountDevices))
    {
    }

    // Queues a line and starts drain() if none is running. If "sync" is suspended when "state"
    // arrives, "state" only joins the queue, and the running drain() takes it once the reply to
    // "sync" is out. Blank lines get no reply.
    void submit(const QString& line)
    {
        if (line.trimmed().isEmpty())
            return;
        _pending.push_back(line);
        if (!_busy) {
            // A QCoro task starts at once, so drain() runs here up to its first real suspension.
            // Dropping the task object afterwards does not cancel it; the coroutine carries on
            // from the event loop.
            auto draining = drain();
        }
    }

    bool quitting() const { return _quitting; }

private:
    // Runs the queued commands strictly one after another. handle() turns a std::exception into an
    // error reply, so a failed command does not end this loop. After "quit" the test on _quitting
    // leaves the rest of the queue unanswered.
    QCoro::Task<void> drain()
    {
        // Set before the first co_await, so that a submit() during a command cannot start a second
        // drain() and let two commands overlap.
        _busy = true;
        while (!_pending.empty() && !_quitting) {
            // Copied and taken off the queue before the command runs, since submit() can change
            // the queue while the command is suspended.
            const QString line = _pending.front();
            _pending.pop_front();
            auto handling = handle(line);
            co_await std::move(handling);
        }
        _busy = false;
    }

    // Takes the line by value because a coroutine may outlive the caller's string. Exactly one
    // reply is printed, whether the command worked or threw.
    QCoro::Task<void> handle(QString line)
    {
        QStringList words;
        // A first guess at the verb, up to the first space. The reply is named after it, so a line
        // that splitWords refuses for an open quote still gets a reply that can be matched to its
        // command.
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
        // Printed before the loop is told to stop, so "quit" is answered too. run() only sets the
        // flag; the loop ends here.
        emitLine(reply);
        if (_quitting)
            _loop.quit();
    }

    // Picks the command by its verb together with its argument count, so "stop now" matches no
    // branch and ends in the error at the bottom. Most branches that change something wait for the
    // controller first and then answer with its state. A throw from here becomes the "error" of
    // the reply.
    QCoro::Task<Json> run(QString verb, QStringList args)
    {
        // Reads the state when it is called, not when it is made, so a branch that calls it after
        // its co_await reports what the command led to.
        auto stateJson = [this] { return _controller.state().toJson(); };
        if (verb == QLatin1String("start") && args.isEmpty()) {
            auto starting = _controller.start();
            co_await std::move(starting);
            // As the app's account refresh does once the server runs.
            auto firstPass = syncInBackground(_accountDevices);
            // The first pass is not awaited: the reply goes out while it may still be running, and
            // the next command can start meanwhile. Its outcome shows up later as a "sync" event.
            co_return stateJson();
        }
        if (verb == QLatin1String("sync")) {
            // "force" counts only as the first word. "sync force d2" forces a pass to d2, "sync
            // force" forces one to the account's devices, and in "sync d2 force" both words are
            // taken as peers.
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
            // A relative path is resolved against the working directory of this process, here and
            // for the other commands that take a path.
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
            // Any other second word is refused, so that below the number of arguments alone says
            // whether "by-user" was given: "set-remote off by-user" calls setRemoteEnabled(false,
            // true).
            if (args.size() == 2 && args[1] != QLatin1String("by-user"))
                throw UsageError("set-remote on|off [by-user]");
            auto setting = _controller.setRemoteEnabled(mode == QLatin1String("on"), args.size() == 2);
            co_await std::move(setting);
            co_return stateJson();
        }
        if (verb == QLatin1String("import-files") && !args.isEmpty()) {
            std::optional<QString> folder;
            if (args[0] == QLatin1String("--folder")) {
                // Three words at least: "--folder", the folder and one path. Afterwards the first
                // two are cut off, so args holds paths only; without --folder, `folder` stays
                // unset.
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
            co_return Json{{"hosts", textList(_controller.relayHosts())},
                           {"preferred", toStd(_controller.preferredRelayHost())},
                           {"current", toStd(_controller.state().remoteRelayHost)}};
        if (verb == QLatin1String("select-relay") && args.size() == 1) {
            auto selecting = _controller.selectRelay(args[0]);
            co_await std::move(selecting);
            // Answers with the host the controller now prefers, not with the argument, so the
            // reply shows the effect of the call.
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
        if (verb == QLatin1String("p2p") && args.size() == 2 && args[0] == QLatin1String("bridge")) {
            auto bridging = _controller.ensureBridge(args[1]);
            const auto authority = co_await std::move(bridging);
            co_return Json{{"authority", optionalText(authority)}};
        }
        // ensureP2p() may return null; p2pStateJson then reports P2P as not available with no
        // peers.
        if (verb == QLatin1String("p2p") && args.size() == 1 && args[0] == QLatin1String("state"))
            co_return p2pStateJson(_controller.ensureP2p());
        if (verb == QLatin1String("addresses") && args.isEmpty()) {
            const auto record = _controller.enumerateAddresses(_controller.state().boundPort);
            co_return Json{{"lan", textList(record.lan)}, {"tunnel", textList(record.tunnel)}};
        }
        if (verb == QLatin1String("rescan") && args.isEmpty()) {
            auto rescanning = _controller.rescanAll();
            co_await std::move(rescanning);
            co_return stateJson();
        }
        if (verb == QLatin1String("reset-sync") && args.isEmpty()) {
            auto resetting = _controller.resetSyncIndex();
            co_await std::move(resetting);
            co_return stateJson();
        }
        if (verb == QLatin1String("sync-enabled") && args.size() == 1) {
            if (args[0] != QLatin1String("on") && args[0] != QLatin1String("off"))
                throw UsageError("sync-enabled on|off");
            auto switching = _controller.setSyncEnabled(args[0] == QLatin1String("on"));
            co_await std::move(switching);
            co_return stateJson();
        }
        if (verb == QLatin1String("set-autooff") && args.size() == 1) {
            bool ok = false;
            const int minutes = args[0].toInt(&ok);
            // Zero passes this check; negative numbers and text do not.
            if (!ok || minutes < 0)
                throw UsageError(QStringLiteral("not a number of minutes: %1").arg(args[0]).toStdString());
            auto setting = _controller.setRemoteAutoOffMinutes(minutes);
            co_await std::move(setting);
            co_return stateJson();
        }
        if (verb == QLatin1String("quit") && args.isEmpty()) {
            // Only a flag: handle() prints the reply and then stops the loop, and drain() takes no
            // further line.
            _quitting = true;
            co_return Json();
        }
        // Reached by an unknown verb and also by a known one with the wrong number of arguments,
        // which is why the message names both.
        throw UsageError(QStringLiteral("unknown command or arguments: %1").arg(verb).toStdString());
    }

    // share add PATH | remove ID | readonly ID on|off | regen ID
    QCoro::Task<Json> runShare(QStringList args)
    {
        // run() calls this only with at least one argument, so the index is valid.
        const QString action = args[0];
        if (action == QLatin1String("add") && args.size() == 2) {
            auto adding = _controller.addFolderShare(QDir(args[1]).absolutePath());
            const auto id = co_await std::move(adding);
            // No id means no share was made; the reason is then taken from the controller's state,
            // or a fixed text if it holds none.
            if (!id)
                throw UsageError(toStd(_controller.state().error.value_or(QStringLiteral("no share made"))));
            const auto& state = _controller.state();
            // The share is looked up by id after the wait, because addFolderShare returns only the
            // id and the list may have changed by then.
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
        // The on/off test is part of the condition, so "readonly ID maybe" falls through to the
        // usage text instead of being read as off.
        if (action == QLatin1String("readonly") && args.size() == 3 &&
            (args[2] == QLatin1String("on") || args[2] == QLatin1String("off"))) {
            auto setting = _controller.setFolderShareReadOnly(args[1], args[2] == QLatin1String("on"));
            co_await std::move(setting);
            co_return Json(true);
        }
        if (action == QLatin1String("regen") && args.size() == 2) {
            auto regenerating = _controller.regenerateFolderShareToken(args[1]);
            co_await std::move(regenerating);
            // Looked up after the call, so the reply carries the share as it is with its new
            // token. An ID that is not in the list ends in the error below.
            for (const auto& share : _controller.state().shares)
                if (share.id == args[1])
                    co_return shareJson(_controller.state(), share);
            throw UsageError("no such share");
        }
        throw UsageError("share add PATH | remove ID | readonly ID on|off | regen ID");
    }

    // Nobody awaits this pass, so an exception would have no one to report it; it is caught here
    // and printed as a log event. The peers come by value because the coroutine outlives the call.
    QCoro::Task<void> syncInBackground(QStringList peers)
    {
        // The controller may be destroyed while the pass is suspended. The QPointer turns null
        // then, and a failure that arrives so late is not printed.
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
    // Fixed when the node is made: the "account" command gives the controller another account but
    // leaves this list as it is.
    const QStringList _accountDevices;
    // Lines not yet started; the command that is running has already been taken off.
    std::deque<QString> _pending;
    // True from the start of a drain() to its end, so at most one is at work.
    bool _busy = false;
    bool _quitting = false;
};

// A stand-in runner: answers the tray summary and reports it.
void answerTray(InProcessMessenger& messenger)
{
    MethodChannel vpn(QStringLiteral("orbvane/vpn"), messenger.platformEnd());
    vpn.setMethodCallHandler([](MethodCall call) -> QCoro::Task<QVariant> {
        // The tray summary is the one method this channel answers; another call gets the exception
        // for a method that has no implementation.
        if (call.method != QLatin1String("setTallowickTray"))
            throw MissingPluginException(QStringLiteral("orbvane/vpn"), call.method);
        Json event{{"event", "tray"}};
        const auto arguments = variantToJson(call.arguments);
        // The arguments are laid flat beside "event" instead of being nested under a key of their
        // own.
        for (const auto& [key, value] : arguments.items())
            event[key] = value;
        emitLine(event);
        co_return QVariant();
    });
}

// Prints `ready` once signals are caught, then runs the loop until SIGTERM,
// SIGINT, "quit" or the end of input; every input line goes to `onLine`.
void runUntilQuit(QEventLoop& loop, const Json& ready, const std::function<void(const QString&)>& onLine)
{
    QuitSignals stop([&loop](int) { loop.quit(); });

    // Bytes after the last line break wait here for the next read: after "sta" and then "te\nsh",
    // "state" is passed on and "sh" stays. Decoding happens per finished line, so a UTF-8
    // character cut in two by a read is still whole.
    QByteArray buffered;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char chunk[4096];
        // One read for each activation, which cannot block as the notifier has just reported data.
        // What is left makes it fire again, so 4096 bytes do not limit the length of a line.
        const auto got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // Zero is the end of input and a negative value a failed read; both are treated alike. The
        // notifier must be switched off because a descriptor at its end stays readable and would
        // fire again and again.
        if (got <= 0) {
            // End of input: as "quit" once the commands before it are done.
            input.setEnabled(false);
            onLine(QStringLiteral("quit"));
            return;
        }
        buffered.append(chunk, got);
        qsizetype end;
        // One read can bring several lines, so they are all passed on before the loop goes back to
        // waiting.
        while ((end = buffered.indexOf('\n')) >= 0) {
            onLine(QString::fromUtf8(buffered.left(end)));
            buffered.remove(0, end + 1);
        }
    });
    // The notifier fires only inside the event loop, so no command is handled, and no reply
    // printed, ahead of the ready line.
    emitLine(ready);
    loop.exec();
}

// The slot autostart over every slot of the preference file; each kick is
// reported. A slot without an account file counts as not signed in.
int fsAutostart(DevtoolContext& ctx, const NodeOptions& options)
{
    // All account files are read before the slots are touched, so a bad file ends the command
    // before anything has started.
    QMap<QString, BillingAccount> accounts;
    for (auto it = options.slotAccounts.cbegin(); it != options.slotAccounts.cend(); ++it)
        accounts.insert(it.key(), readAccount(ctx, it.value()));
    auto& services = ctx.services();
    services.reconcileSlots();
    // Declared before the service that uses it, so it is destroyed after it.
    QtTimerSource timers;
    SlotAutostartService autostart(SlotAutostartDeps{
        .routing = services.routing(),
        .controllerFor = [&services](const QString& id) { return services.fileServerController(id); },
        .getAccount = [accounts](QString id) -> QCoro::Task<BillingAccount> {
            // A slot without a listed file gets a default account here instead of an error.
            BillingAccount account = accounts.value(id);
            co_return account;
        },
        .clock = services.clock(),
        .timers = timers,
    });
    // Connected before ensureStarted(), so a kick during the start is reported as well.
    QObject::connect(&autostart, &SlotAutostartService::kicked, &autostart, [](bool settled) {
        emitLine(Json{{"event", "kick"}, {"settled", settled}});
    });
    QEventLoop loop;
    // Not awaited: whatever the start still has to do goes on in the loop that runUntilQuit runs.
    auto starting = autostart.ensureStarted();
    const Json ready{{"event", "ready"}, {"slots", toStd(services.slotIds().join(QLatin1Char(',')))}};
    // "quit" is the only command in this mode; other lines are ignored without a reply.
    runUntilQuit(loop, ready, [&loop](const QString& line) {
        if (line.trimmed() == QLatin1String("quit"))
            loop.quit();
    });
    // The service goes first, so the controllers are not stopped while what starts them is still
    // at work. Each stop is then waited for before the next begins.
    autostart.dispose();
    for (const auto& id : services.slotIds())
        ctx.wait(services.fileServerController(id)->stop());
    ctx.flush();
    return 0;
}

// Checks the options and reads the files, fills in the context, and only then asks it for its
// services. At the end the controller is stopped before the log handler is restored and lineOut
// cleared, so events from the stop are still printed.
int fsNode(DevtoolContext& ctx, const QStringList& args)
{
    const auto options = parseOptions(args);
    if (ctx.prefsPath.isEmpty())
        throw UsageError("fs-node needs --prefs FILE");
    // Set before forwardLog is installed, as events emitted earlier would be dropped.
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
    const auto account = readAccount(ctx, options.accountFile);
    const auto relays = options.relaysFile.isEmpty() ? QList<FsRelay>() : readRelays(ctx, options.relaysFile);
    if (!options.caFile.isEmpty())
        ctx.trustCaFile(options.caFile);
    ctx.fileServerInterfaces = interfacesFrom(ctx, options.interfaces);
    ctx.fileServerApiRelay = options.apiHost;
    // setAddress stores the address and returns false if the text is not one. Without --bind the
    // context keeps the address it has.
    if (!options.bind.isEmpty() && !ctx.fileServerBind.setAddress(options.bind))
        throw UsageError(QStringLiteral("--bind: not an address: %1").arg(options.bind).toStdString());
    // Every address is checked before the list is saved, so one bad entry stores nothing. The
    // parsed value serves only for the check; the texts themselves are stored.
    for (const QString& address : options.iceLocal)
        if (QHostAddress parsed; !parsed.setAddress(address))
            throw UsageError(QStringLiteral("--ice-local: not an address: %1").arg(address).toStdString());
    // Without --ice-local the setting already in the preferences is left alone.
    if (!options.iceLocal.isEmpty())
        ctx.wait(ctx.prefs().setValue(prefkeys::kP2pIceLocalAddresses, options.iceLocal));
    // Debug lines of this category are off unless a rule enables them. They lie outside
    // "orbvane.fileserver", so forwardLog hands them to the previous handler and they do not
    // become events.
    QLoggingCategory::setFilterRules(QStringLiteral("orbvane.relay.debug=true"));
    InProcessMessenger messenger;
    // The tray handler is in place before the context gets the messenger, so the first call
    // already finds an answer.
    answerTray(messenger);
    previousHandler = qInstallMessageHandler(forwardLog);
    ctx.messenger = &messenger.appEnd();
    auto& services = ctx.services();
    services.reconcileSlots();
    auto* controller = services.fileServerController(options.slot);
    if (!controller)
        throw UsageError(QStringLiteral("no slot %1").arg(options.slot).toStdString());
    // The last seen syncing flag and outcome. It is shared so that the lambda below can update it
    // from one change to the next, and it lives as long as the connection.
    auto lastSync = std::make_shared<std::pair<bool, SyncInfo>>(false, controller->state().syncInfo);
    // Connected before the controller is waited for and given its account, so changes from those
    // steps appear as events, possibly ahead of the ready line.
    QObject::connect(controller, &NotifierBase::changed, controller, [controller, lastSync] {
        const auto& state = controller->state();
        emitLine(Json{{"event", "state"}, {"state", state.toJson()}});
        // A pass ended (or a gate stopped one) when syncing went off or the
        // outcome changed.
        const bool ended = (lastSync->first && !state.syncing) || lastSync->second != state.syncInfo;
        *lastSync = {state.syncing, state.syncInfo};
        // Say the last seen pair is (true, A). A change to outcome B while still syncing is noted
        // but not printed; when syncing then goes off, the flag alone makes `ended` true and one
        // event is printed. A further change with nothing new prints none.
        if (ended && !state.syncing)
            emitLine(
                Json{{"event", "sync"}, {"info", state.syncInfo.toJson()}, {"errors", textList(state.syncErrors)}});
    });
    // The account is applied only once the controller is ready, and the relays come after the
    // account. Without --relays, setFsRelays is not called at all, which is not the same as
    // setting an empty list.
    ctx.wait(controller->ready());
    ctx.wait(applyAccountToFileServer(account, *controller));
    if (!options.relaysFile.isEmpty())
        ctx.wait(controller->setFsRelays(relays));

    QEventLoop loop;
    // Device 2 becomes "d2", the form in which the "sync" command takes its peers.
    QStringList accountDevices;
    for (const auto& device : account.devices)
        accountDevices.append(QStringLiteral("d") + QString::number(device.deviceId));
    FsNode node(ctx, *controller, loop, accountDevices);
    runUntilQuit(loop, Json{{"event", "ready"}, {"slot", toStd(options.slot)}},
                 [&node](const QString& line) { node.submit(line); });

    // The node and the loop are still in scope, so a command that a signal cut short and that
    // resumes during this wait finds its references valid.
    ctx.wait(controller->stop());
    ctx.flush();
    qInstallMessageHandler(previousHandler);
    lineOut = nullptr;
    return 0;
}

} // namespace

// The usage text repeats by hand the commands that run() and runShare() accept and the options of
// parseOptions, so a change there needs one here.
ORBVANE_DEVTOOL_COMMAND(
    "fs-node",
    "fs-node --slot ID --account FILE [--state DIR] [--relays FILE] [--api-host H:P] [--ca FILE] "
    "[--interfaces FILE|system] [--bind ADDR] [--ice-local ADDR]...   (needs --prefs; commands on stdin: start, "
    "stop, restart, state, sync [force] [PEER...], set-root PATH, set-port N, set-credentials U P, set-remote on|off "
    "[by-user], import-files [--folder F] PATH..., import-text TEXT, delete PATH, account FILE, "
    "relays, select-relay H, fastest-relay, share add PATH | remove ID | readonly ID on|off | "
    "regen ID, shares, p2p bridge PEER, p2p state, addresses, rescan, reset-sync, sync-enabled on|off, set-autooff "
    "MIN, quit); "
    "fs-node --autostart [--account SLOT=FILE]... runs the slot autostart over every slot and "
    "prints each kick",
    fsNode);

} // namespace orbvane::devtool
