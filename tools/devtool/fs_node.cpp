/*
 * Turns lines of text into calls on a file server controller and answers each non-blank line it
 * handles with one JSON object. submit() queues a line, drain() takes the queue one line at a
 * time, handle() splits the line and builds the reply, and run() with runShare() does the work. A
 * command that throws gives a reply with "ok" false, and the node goes on with the next line. The
 * queue and its flags have no lock, so lines must be submitted on the thread that runs the event
 * loop.
 */
#include "tools/devtool/fs_node.h"

#include "core/fileserver/apply_account_to_file_server.h"
#include "core/fileserver/file_server_controller.h"
#include "core/p2p/p2p_session_manager.h"
#include "core/util/json_qstring.h"
#include "core/util/json_text.h"
#include "tools/devtool/devtool_context.h"

#include <QDir>
#include <QPointer>

#include <utility>

namespace orbvane::devtool {
namespace {

using Json = nlohmann::ordered_json;

// The address and status are not part of the share itself; both come from the same state the share
// was read from. A share without a status entry gets a default one.
Json shareJson(const FileServerState& state, const FolderShare& share)
{
    Json json = share.toJson();
    json["url"] = toStd(state.shareUrl(share));
    json["status"] = state.shareStatus.value(share.id).toJson();
    return json;
}

Json optionalJsonText(const std::optional<QString>& text)
{
    // An empty Json is null, so a missing text prints as null and stays distinct from "".
    return text ? Json(toStd(*text)) : Json();
}

// No manager (no relay agent or device key yet): P2P is not available.
Json p2pStateJson(const P2pSessionManager* manager)
{
    // Stays [] when there is no manager, so a reader can loop over the peers in either case.
    Json peers = Json::array();
    if (manager)
        for (const auto& peer : manager->peers())
            peers.push_back({{"device", toStd(peer.device)},
                             {"authority", optionalJsonText(peer.authority)},
                             {"busy", peer.busy},
                             {"cooldownUntil", peer.cooldownUntil ? Json(*peer.cooldownUntil) : Json()}});
    return Json{{"available", manager && manager->available()}, {"peers", std::move(peers)}};
}

// The words of a command line as a shell splits them: blanks separate,
// single quotes keep everything, double quotes keep all but a backslash
// escape, a backslash outside quotes escapes the next character.
QStringList splitWords(const QString& line)
{
    QStringList words;
    QString word;
    // Kept apart from the word's content so that quotes can make an empty argument:
    // set-credentials me '' gives three words, the last one empty.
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
            // Reached both outside quotes and inside double quotes; ++i steps over the escaped
            // character, so an escaped quote does not open or close anything. A backslash that
            // ends the line has nothing to escape and falls through to be kept as text.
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
            // Blanks end a word only if one was begun, so a run of several blanks adds no empty
            // words.
            if (inWord)
                words.append(std::exchange(word, QString()));
            inWord = false;
        } else {
            word.append(c);
            inWord = true;
        }
    }
    // A quote still open at the end would otherwise swallow the rest of the line into one argument
    // unnoticed.
    if (!quote.isNull())
        throw UsageError("unterminated quote");
    if (inWord)
        words.append(word);
    return words;
}

int portArgument(const QString& text)
{
    bool ok = false;
    // toInt gives 0 for bad text, so only ok tells a failure from a real 0.
    const int port = text.toInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("not a port number: %1").arg(text).toStdString());
    return port;
}

} // namespace

// Whatever goes wrong, be it reading, parsing or a field that BillingAccount refuses, comes out as
// a UsageError, and the reply to the account command shows its text.
BillingAccount readAccountFile(DevtoolContext& ctx, const QString& file)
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

// The context and the controller are borrowed and must outlive the node's work. The account's
// devices are the peers for the first pass after start, and for a sync that names none.
FsNode::FsNode(DevtoolContext& ctx, FileServerController& controller, QStringList accountDevices, Emit output,
               std::function<void()> quit)
    : _ctx(ctx), _controller(controller), _accountDevices(std::move(accountDevices)), _emit(std::move(output)),
      _quit(std::move(quit))
{
}

FsNode::Json FsNode::stateJson() const
{
    return _controller.state().toJson();
}

void FsNode::submit(const QString& line)
{
    // Blank lines are dropped here and get no reply.
    if (line.trimmed().isEmpty())
        return;
    _pending.push_back(line);
    // While a line is being handled, a new one is only queued; the drain already running picks it
    // up. This keeps commands from overlapping and replies in the order of the lines.
    if (!_busy) {
        // The task starts running at once and goes on by itself after this handle to it is gone.
        auto draining = drain();
    }
}

QCoro::Task<void> FsNode::drain()
{
    // Set before the first wait, so that a submit() made during that wait sees it. It is cleared
    // only at the end, so handle() has to turn a command's failure into a reply: an exception that
    // got out would leave the node busy for good.
    _busy = true;
    // The queue is looked at again after each line, which takes in lines that came meanwhile.
    // After quit, the lines left in it are not run.
    while (!_pending.empty() && !_quitting) {
        const QString line = _pending.front();
        _pending.pop_front();
        auto handling = handle(line);
        co_await std::move(handling);
    }
    _busy = false;
}

QCoro::Task<void> FsNode::handle(QString line)
{
    QStringList words;
    // Taken from the raw text first, because splitWords() can throw and the reply must still name
    // its command. The "reply" field keeps this raw form: 'state' in quotes is answered with the
    // quotes, though it runs as state.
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
    // Sent before _quit(), so quit gets its answer like other commands.
    _emit(reply);
    if (_quitting)
        _quit();
}

// Each branch tests the verb together with its argument count, so a known verb with the wrong
// count falls through to the error at the end: "restart now" is answered with "unknown command or
// arguments: restart". The parameters are taken by value because they must last across the waits.
QCoro::Task<FsNode::Json> FsNode::run(QString verb, QStringList args)
{
    if (verb == QLatin1String("start") && args.isEmpty()) {
        // The server's start is awaited, but the sync pass after it is not, so the reply does not
        // wait for the peers.
        auto starting = _controller.start();
        co_await std::move(starting);
        // As the app's account refresh does once the server runs.
        auto firstPass = syncInBackground(_accountDevices);
        co_return stateJson();
    }
    if (verb == QLatin1String("sync")) {
        // "sync force A B" forces a pass with A and B, "sync A" is a plain pass with A, and "sync
        // force" alone forces one with all the account's devices. A device called force has to be
        // named after the word itself: "sync force force".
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
        // Relative paths are resolved against the folder the tool runs in.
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
        // The checks above leave by-user as the only possible second word, so the count alone
        // tells whether it was given.
        auto setting = _controller.setRemoteEnabled(mode == QLatin1String("on"), args.size() == 2);
        co_await std::move(setting);
        co_return stateJson();
    }
    if (verb == QLatin1String("import-files") && !args.isEmpty()) {
        std::optional<QString> folder;
        if (args[0] == QLatin1String("--folder")) {
            // The option, its folder and at least one path make three words. With "--folder F a b"
            // the folder is F and args shrinks to a and b. The option is recognised only in first
            // place.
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
        auto applying = applyAccountToFileServer(readAccountFile(_ctx, args[0]), _controller);
        co_await std::move(applying);
        co_return stateJson();
    }
    if (verb == QLatin1String("relays") && args.isEmpty())
        co_return Json{{"hosts", Json(_controller.relayHosts())},
                       {"preferred", toStd(_controller.preferredRelayHost())},
                       {"current", toStd(_controller.state().remoteRelayHost)}};
    if (verb == QLatin1String("select-relay") && args.size() == 1) {
        auto selecting = _controller.selectRelay(args[0]);
        co_await std::move(selecting);
        // Answers with the host the controller now prefers, not with the argument, so the reply
        // shows what took effect.
        co_return Json(toStd(_controller.preferredRelayHost()));
    }
    if (verb == QLatin1String("fastest-relay") && args.isEmpty()) {
        auto detecting = _controller.detectFastestRelay();
        co_return Json(toStd(co_await std::move(detecting)));
    }
    if (verb == QLatin1String("share") && !args.isEmpty()) {
        // runShare() reads args[0] at once and relies on the non-empty test above.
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
        co_return Json{{"authority", optionalJsonText(authority)}};
    }
    if (verb == QLatin1String("p2p") && args.size() == 1 && args[0] == QLatin1String("state"))
        co_return p2pStateJson(_controller.ensureP2p());
    if (verb == QLatin1String("addresses") && args.isEmpty()) {
        const auto record = _controller.enumerateAddresses(_controller.state().boundPort);
        co_return Json{{"lan", Json(record.lan)}, {"tunnel", Json(record.tunnel)}};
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
        // 0 is let through; text that is not a number and negative values are refused.
        const int minutes = args[0].toInt(&ok);
        if (!ok || minutes < 0)
            throw UsageError(QStringLiteral("not a number of minutes: %1").arg(args[0]).toStdString());
        auto setting = _controller.setRemoteAutoOffMinutes(minutes);
        co_await std::move(setting);
        co_return stateJson();
    }
    if (verb == QLatin1String("quit") && args.isEmpty()) {
        // Only raises the flag. handle() sends the reply first and then calls _quit(), and drain()
        // takes no further line.
        _quitting = true;
        co_return Json();
    }
    throw UsageError(QStringLiteral("unknown command or arguments: %1").arg(verb).toStdString());
}

// share add PATH | remove ID | readonly ID on|off | regen ID
QCoro::Task<FsNode::Json> FsNode::runShare(QStringList args)
{
    const QString action = args[0];
    if (action == QLatin1String("add") && args.size() == 2) {
        auto adding = _controller.addFolderShare(QDir(args[1]).absolutePath());
        const auto id = co_await std::move(adding);
        // Without an id, the reason is whatever error the controller's state holds, and it becomes
        // the reply's "error".
        if (!id)
            throw UsageError(toStd(_controller.state().error.value_or(QStringLiteral("no share made"))));
        // Read after the wait, since the list may have changed during it; the share is found by
        // its id and may already be gone.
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
    // A word other than on or off fails this test and ends in the usage line below.
    if (action == QLatin1String("readonly") && args.size() == 3 &&
        (args[2] == QLatin1String("on") || args[2] == QLatin1String("off"))) {
        auto setting = _controller.setFolderShareReadOnly(args[1], args[2] == QLatin1String("on"));
        co_await std::move(setting);
        co_return Json(true);
    }
    if (action == QLatin1String("regen") && args.size() == 2) {
        auto regenerating = _controller.regenerateFolderShareToken(args[1]);
        co_await std::move(regenerating);
        // The share is looked up again to print its data as it stands after the call; an ID that
        // is not in the list is reported here.
        for (const auto& share : _controller.state().shares)
            if (share.id == args[1])
                co_return shareJson(_controller.state(), share);
        throw UsageError("no such share");
    }
    throw UsageError("share add PATH | remove ID | readonly ID on|off | regen ID");
}

QCoro::Task<void> FsNode::syncInBackground(QStringList peers)
{
    // Becomes null when the controller is destroyed, which can happen while the pass waits.
    QPointer<FileServerController> controller(&_controller);
    // The node may be gone by the time the pass ends.
    const Emit report = _emit;
    try {
        auto syncing = _controller.syncWithDevices(std::move(peers));
        co_await std::move(syncing);
    } catch (const std::exception& e) {
        // Nobody awaits this task, so a failure is reported here or nowhere, as an "event" line
        // that can come between replies. After the wait only locals are used, never members of the
        // node. A pass that succeeds reports nothing.
        if (controller)
            report(Json{{"event", "log"}, {"message", std::string("sync failed: ") + e.what()}});
    }
}

} // namespace orbvane::devtool
