/*
 * Runs one file-server panel's view-model without its window, taking commands from stdin and
 * answering in JSON lines. drivePanel prepares the app and the shared folder, picks the Panel for
 * the screen and feeds each line to a Driver. The Driver turns a command into a task of the model,
 * spins the event loop until the task ends or asks a question, then answers with the panel's
 * state. A panel reports back through lastSnack and handled, which the Driver clears before each
 * action. The scripted questions object is shared by the Driver and the models that ask, so a
 * later "answer" command can resume a waiting task.
 */
#include "tools/devtool/panel_driver.h"

#include "core/fileserver/file_server_controller.h"
#include "core/util/app_error.h"
#include "core/util/json_qstring.h"
#include "features/container/app_container.h"
#include "features/fileserver/file_server_content.h"
#include "features/fileserver/ignore_rules_model.h"
#include "features/fileserver/panel_formats.h"
#include "features/fileserver/relay_picker_sheet.h"
#include "features/fileserver/remote_folder_access_block.h"
#include "features/fileserver/share_sheet_model.h"
#include "features/fileserver/trash_tile_model.h"
#include "tools/devtool/args.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/screen_options.h"
#include "tools/devtool/scripted_panel_questions.h"
#include "tools/devtool/tool_app.h"

#include <QFileInfo>
#include <QTest>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <list>
#include <memory>
#include <string>

namespace orbvane::devtool {
namespace {

using Json = nlohmann::ordered_json;

// Longest wait for an action, in milliseconds. When it runs out the answer is still sent with the
// state of that moment, and the task stays in the Driver.
constexpr int kActionMs = 30000;

// Empty text reads as null, so scripts have one way to test for "nothing shown". The optional
// overload below gives null for both a missing and an empty value.
Json textOrNull(const QString& text)
{
    return text.isEmpty() ? Json() : Json(text.toStdString());
}

Json textOrNull(const std::optional<QString>& text)
{
    return text ? textOrNull(*text) : Json();
}

Json listJson(const QStringList& list)
{
    Json array = Json::array();
    for (const QString& entry : list)
        array.push_back(entry.toStdString());
    return array;
}

// "url" carries the row's address whenever it has one, while "text" is blank unless the row shows
// it, so a script can tell a known address from a displayed one.
Json linkJson(const ShareLinkRow& row)
{
    return {{"label", row.label.toStdString()},
            {"url", textOrNull(row.url)},
            {"connected", row.showsAddress()},
            {"text", row.showsAddress() ? row.url.toStdString() : std::string()}};
}

// A missing argument arrives as an empty string from words.value(1) and is refused like any other
// word.
bool onOff(const QString& word)
{
    if (word == QLatin1String("on"))
        return true;
    if (word == QLatin1String("off"))
        return false;
    throw UsageError("on or off");
}

// toInt fails on empty text, trailing letters and values outside int, so "12x" is a usage error
// and not 12.
int numberWord(const QString& word)
{
    bool ok = false;
    const int value = word.toInt(&ok);
    if (!ok)
        throw UsageError("a number");
    return value;
}

Json parsedJson(const QStringList& words)
{
    try {
        return Json::parse(words.join(QLatin1Char(' ')).toStdString());
    } catch (const Json::parse_error&) {
        throw UsageError("malformed JSON");
    }
}

// One driven panel: its model and how its state and actions read.
class Panel {
public:
    // Virtual because drivePanel owns the chosen panel through a pointer to this base.
    virtual ~Panel() = default;
    virtual Json state() const = 0;
    // The action's task, or none for a word the panel does not have (or
    // one done at once, which sets `handled`).
    virtual std::optional<QCoro::Task<void>> action(const QString& verb, const QStringList& words, Json& extra) = 0;
    // What the panel does after its first frame.
    virtual std::optional<QCoro::Task<void>> opening() { return std::nullopt; }
    // What every action's answer carries besides the state.
    virtual void addExtra(Json& extra) const { Q_UNUSED(extra); }

    // Text of the latest snack since the current action began; a second one in the same action
    // replaces the first.
    std::optional<QString> lastSnack;
    // Tells an action finished on the spot from an unknown word, as both return no task. An action
    // that returns no task must set it, or the Driver reports an unknown command.
    bool handled = false;

protected:
    // A template because it needs the concrete model's own snack signal. The model is also the
    // connection's context, so the lambda, which captures the panel, is disconnected when the
    // model goes.
    template <typename Model>
    void followSnacks(Model& model)
    {
        QObject::connect(&model, &Model::snack, &model, [this](const QString& text) { lastSnack = text; });
    }
};

class CardPanel : public Panel {
public:
    CardPanel(ToolApp& app, ScriptedPanelQuestions&)
        : _model(fileServerCardModelDeps(app.container()), app.texts(), app.container().platform())
    {
        followSnacks(_model);
    }
    std::optional<QCoro::Task<void>> opening() override { return _model.firstFrame(); }
    Json state() const override
    {
        const FileServerCardView& v = _model.state();
        return {{"running", v.running},
                {"access", {{"value", v.access}, {"enabled", v.accessEnabled}}},
                {"remote",
                 {{"value", v.remote},
                  {"enabled", v.remoteEnabled},
                  {"opacity", v.remoteOpacity},
                  {"subtitle", v.remoteSubtitle.toStdString()}}},
                {"autoOff", v.autoOff},
                {"username", v.username.toStdString()},
                {"passwordHidden", v.passwordHidden},
                {"port", v.port.toStdString()},
                {"lan", listJson(v.lan)},
                {"remoteUrl", textOrNull(v.remoteUrl)},
                {"relay", textOrNull(v.relay)},
                {"banner", textOrNull(v.banner)}};
    }
    std::optional<QCoro::Task<void>> action(const QString& verb, const QStringList& words, Json& extra) override
    {
        if (verb == QLatin1String("toggle"))
            return _model.toggle();
        if (verb == QLatin1String("remote"))
            return _model.setRemote(onOff(words.value(1)));
        if (verb == QLatin1String("auto-off"))
            return _model.setAutoOff(numberWord(words.value(1)));
        if (verb == QLatin1String("generate")) {
            // The password goes into the answer itself, since the state only says whether the
            // password is hidden.
            extra["password"] = _model.generatePassword().toStdString();
            handled = true;
            return std::nullopt;
        }
        // The fields come as one JSON array so that a password may contain spaces or quotes. They
        // are checked before any setter runs, so a refused command leaves the model's fields as
        // they were.
        if (verb == QLatin1String("save-creds")) {
            const Json fields = parsedJson(words.mid(1));
            if (!fields.is_array() || fields.size() != 3 || !fields[0].is_string() || !fields[1].is_string())
                throw UsageError("save-creds [USER, PASSWORD, PORT]");
            _model.setUsername(QString::fromStdString(fields[0].get<std::string>()));
            _model.setPassword(QString::fromStdString(fields[1].get<std::string>()));
            // The port may be a string or a bare number: "8080" is taken as its text, and 8080 is
            // dumped to the same four characters. Other JSON kinds are also passed as their dumped
            // text.
            _model.setPort(fields[2].is_string() ? QString::fromStdString(fields[2].get<std::string>())
                                                 : QString::fromStdString(fields[2].dump()));
            return _model.saveCredentials();
        }
        return std::nullopt;
    }

private:
    FileServerCardModel _model;
};

class RemotePanel : public Panel {
public:
    RemotePanel(ToolApp& app, ScriptedPanelQuestions& questions)
        : _model(remoteFolderAccessModelDeps(app.container()), app.texts(), questions)
    {
        followSnacks(_model);
    }
    Json state() const override
    {
        const RemoteFolderAccessView& v = _model.state();
        // Stays null when the view has no sync value, which differs from a sync that is present
        // but switched off.
        Json sync;
        if (v.sync) {
            const SyncSubtitle& s = v.syncSubtitle;
            sync = {{"value", *v.sync},
                    {"subtitle", s.text.toStdString()},
                    {"progress", s.syncing ? (s.progress ? Json(*s.progress) : Json("running")) : Json()},
                    {"errors", s.errors},
                    {"rescan", s.rescan}};
        }
        Json cards = Json::array();
        for (const AccessAddress& card : v.cards)
            cards.push_back({{"label", card.label.toStdString()}, {"url", card.url.toStdString()}});
        // "top" names what the toggle would do next, so a running server reads "close".
        return {{"top", v.running ? "close" : "open"},
                {"internet", {{"value", v.internet}, {"enabled", v.internetEnabled}}},
                {"sync", sync},
                {"trashTile", v.trashTile},
                {"cards", cards},
                {"noAddress", v.noAddress},
                {"error", textOrNull(v.error)}};
    }
    std::optional<QCoro::Task<void>> action(const QString& verb, const QStringList& words, Json&) override
    {
        // The direction is chosen from the state when the command runs, so the same word opens and
        // later closes.
        if (verb == QLatin1String("toggle"))
            return _model.state().running ? _model.closeAccess() : _model.openAccess();
        if (verb == QLatin1String("remote"))
            return _model.setInternet(onOff(words.value(1)));
        if (verb == QLatin1String("sync"))
            return _model.setSync(onOff(words.value(1)));
        if (verb == QLatin1String("change-password"))
            return _model.changePassword();
        if (verb == QLatin1String("rescan"))
            return _model.rescanAll();
        return std::nullopt;
    }

private:
    RemoteFolderAccessModel _model;
};

class TrashPanel : public Panel {
public:
    TrashPanel(ToolApp& app, ScriptedPanelQuestions& questions)
        : _model(fileServerPanelDeps(app.container()), app.texts(), questions)
    {
        // Called in the constructor and not through opening(), so it runs before the Driver exists
        // and is not among the tasks the Driver waits for.
        _model.firstFrame();
    }
    Json state() const override
    {
        const TrashTileView& v = _model.state();
        return {{"size", panels::trashSizeText(v.bytes).toStdString()},
                {"retention", v.retention},
                {"emptyEnabled", v.emptyEnabled}};
    }
    std::optional<QCoro::Task<void>> action(const QString& verb, const QStringList& words, Json&) override
    {
        if (verb == QLatin1String("retention"))
            return _model.setRetention(numberWord(words.value(1)));
        if (verb == QLatin1String("empty"))
            return _model.empty();
        return std::nullopt;
    }

private:
    TrashTileModel _model;
};

class RelaysPanel : public Panel {
public:
    RelaysPanel(ToolApp& app, ScriptedPanelQuestions&) : _model(relayPickerModelDeps(app.container()), app.texts())
    {
        followSnacks(_model);
    }
    std::optional<QCoro::Task<void>> opening() override { return _model.refreshRelays(); }
    // "closed" is added to the answers of actions only; the plain "state" command does not call
    // addExtra and so omits it.
    void addExtra(Json& extra) const override { extra["closed"] = _model.state().closed; }
    Json state() const override
    {
        const RelayPickerView& v = _model.state();
        return {{"detecting", v.detecting}, {"hosts", listJson(v.hosts)}, {"checked", textOrNull(v.checked)}};
    }
    std::optional<QCoro::Task<void>> action(const QString& verb, const QStringList& words, Json&) override
    {
        if (verb == QLatin1String("auto"))
            return _model.detect();
        if (verb == QLatin1String("choose"))
            return _model.choose(words.value(1));
        return std::nullopt;
    }

private:
    RelayPickerModel _model;
};

class IgnorePanel : public Panel {
public:
    IgnorePanel(ToolApp& app, ScriptedPanelQuestions&) : _model(fileServerPanelDeps(app.container()), app.texts())
    {
        followSnacks(_model);
        _model.load();
    }
    Json state() const override
    {
        const IgnoreRulesView& v = _model.state();
        return {{"loaded", v.loaded},
                {"noFolder", v.noFolder},
                {"text", v.text.toStdString()},
                {"saveEnabled", v.saveEnabled},
                {"unreadable", v.unreadable}};
    }
    std::optional<QCoro::Task<void>> action(const QString& verb, const QStringList& words, Json&) override
    {
        // The text is a JSON string so that line breaks fit on one command line: type
        // "*.tmp\nbuild" sets two lines.
        if (verb == QLatin1String("type")) {
            const Json text = parsedJson(words.mid(1));
            if (!text.is_string())
                throw UsageError("type \"TEXT\"");
            _model.setText(QString::fromStdString(text.get<std::string>()));
            handled = true;
            return std::nullopt;
        }
        if (verb == QLatin1String("save"))
            return _model.save();
        return std::nullopt;
    }

private:
    IgnoreRulesModel _model;
};

class SharePanel : public Panel {
public:
    SharePanel(ToolApp& app, ScriptedPanelQuestions& questions, const QString& path)
        : _model(fileServerPanelDeps(app.container()), app.texts(), questions, path)
    {
        followSnacks(_model);
    }
    Json state() const override
    {
        const ShareSheetView& v = _model.state();
        Json subfolders = Json::array();
        for (const ShareLinkRow& row : v.subfolders)
            subfolders.push_back(linkJson(row));
        // "readOnly" is null when the view has no value for it, apart from true and false, and
        // "link" is null when there is no main row.
        return {{"header", v.header.toStdString()},
                {"readOnly", v.readOnly ? Json(*v.readOnly) : Json()},
                {"hint", textOrNull(v.hint)},
                {"openButton", v.openButton},
                {"link", v.link ? linkJson(*v.link) : Json()},
                {"subfolders", subfolders},
                {"closed", v.closed}};
    }
    std::optional<QCoro::Task<void>> action(const QString& verb, const QStringList& words, Json&) override
    {
        if (verb == QLatin1String("open-link"))
            return _model.openLink();
        if (verb == QLatin1String("close-link"))
            return _model.closeLink();
        if (verb == QLatin1String("refresh-link"))
            return _model.refreshLink();
        if (verb == QLatin1String("read-only"))
            return _model.setReadOnly(onOff(words.value(1)));
        return std::nullopt;
    }

private:
    ShareSheetModel _model;
};

// Runs the panel's actions one at a time; an action that asks a question
// is left waiting for "answer".
class Driver {
public:
    Driver(Panel& panel, ScriptedPanelQuestions& questions) : _panel(panel), _questions(questions) {}
    // No value means "quit"; every other accepted command gives an answer, and a bad one throws
    // UsageError.
    std::optional<Json> run(const QStringList& words);
    // Starts TASK and keeps it until it ends.
    void start(QCoro::Task<void> task);

private:
    Json answer(Json extra);
    void waitForAction();

    Panel& _panel;
    ScriptedPanelQuestions& _questions;
    // One flag per started task, shared with the coroutine that sets it. Finished flags stay in
    // the list as true, so they do not hold up later waits.
    std::list<std::shared_ptr<bool>> _running;
    // Owns the task objects until the Driver goes, including those still waiting for an answer.
    std::list<QCoro::Task<void>> _tasks;
};

void Driver::start(QCoro::Task<void> task)
{
    auto finished = std::make_shared<bool>(false);
    _running.push_back(finished);
    // The task and flag are passed as parameters, not captured: parameters are moved into the
    // coroutine's frame, while captures would live in this temporary lambda, which is gone by the
    // time a suspended task resumes.
    _tasks.push_back([](QCoro::Task<void> work, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
        try {
            co_await std::move(work);
        } catch (const std::exception& error) {
            // Failures go to stderr, which keeps stdout pure JSON. Catching them here also lets
            // the flag below be set, so a failed action does not hold the wait until its time
            // limit.
            std::cerr << error.what() << "\n";
        }
        *flag = true;
    }(std::move(task), finished));
}

void Driver::waitForAction()
{
    QTest::qWaitFor(
        [this] {
            // A waiting question ends the wait early, since its task cannot finish until "answer"
            // arrives in a later command. Otherwise all started tasks must be done, the opening
            // one included.
            return _questions.waiting() ||
                   std::all_of(_running.begin(), _running.end(), [](const auto& flag) { return *flag; });
        },
        kActionMs);
    // Spins the event loop a little longer, so that events still queued when the task ended are
    // handled before the state is read.
    QTest::qWait(20);
}

Json Driver::answer(Json extra)
{
    Json out = _panel.state();
    out["snack"] = textOrNull(_panel.lastSnack);
    _panel.addExtra(extra);
    // Extras are written last, so one with the same key as a state field would replace it.
    for (auto& [key, value] : extra.items())
        out[key] = value;
    return out;
}

std::optional<Json> Driver::run(const QStringList& words)
{
    const QString verb = words.value(0);
    if (verb == QLatin1String("quit"))
        return std::nullopt;
    // Returns before the resets below, so looking at the state neither waits for tasks nor clears
    // the last snack.
    if (verb == QLatin1String("state"))
        return _panel.state();
    _panel.lastSnack.reset();
    _panel.handled = false;
    Json extra = Json::object();
    if (verb == QLatin1String("wait")) {
        // Spins the event loop for the given milliseconds, giving timers and pending tasks time to
        // move on.
        QTest::qWait(numberWord(words.value(1)));
    } else if (verb == QLatin1String("answer")) {
        const QString word = words.value(1);
        if (word != QLatin1String("yes") && word != QLatin1String("no"))
            throw UsageError("answer yes|no");
        _questions.answer(word == QLatin1String("yes"));
        // The resumed task may ask again, so this wait can also end at the next question, which
        // needs an "answer" of its own.
        waitForAction();
    } else {
        std::optional<QCoro::Task<void>> task = _panel.action(verb, words, extra);
        // Neither a task nor the handled mark means the panel did not know the word.
        if (!task && !_panel.handled)
            throw UsageError(QStringLiteral("unknown command: %1").arg(verb).toStdString());
        if (task) {
            start(std::move(*task));
            waitForAction();
        }
    }
    return answer(extra);
}

// PATH as given when absolute, else inside the slot's folder.
QString sharedFolderPath(const FileServerController& controller, const QString& path)
{
    // With the root at /srv/data, "docs" becomes /srv/data/docs, an empty path gives the root
    // itself, and "/tmp/x" is taken as it is.
    if (QFileInfo(path).isAbsolute())
        return QFileInfo(path).absoluteFilePath();
    const QString root = controller.state().config.rootPath;
    return path.isEmpty() ? root : QFileInfo(root + QLatin1Char('/') + path).absoluteFilePath();
}

} // namespace

int drivePanel(DevtoolContext& ctx, const QString& screen, const std::optional<QString>& root,
               const std::optional<QString>& apiBases)
{
    std::optional<BillingApiOptions> billing;
    if (apiBases)
        billing = ScreenOptions::parseApiBases(*apiBases);
    ToolApp app(ctx, QString(), std::nullopt, billing);
    FileServerController& controller = app.core().activeFileServerCtrl();
    // The controller must be ready before its folder is replaced, and the folder must be set
    // before a panel is built, because models start from it and relative share paths are resolved
    // against it.
    ctx.wait(controller.ready());
    if (root)
        ctx.wait(controller.setRoot(QFileInfo(*root).absoluteFilePath()));
    // Declared before the panel and the Driver, which refer to it, so it is destroyed after them.
    ScriptedPanelQuestions questions;
    std::unique_ptr<Panel> panel;
    if (screen == QLatin1String("card"))
        panel = std::make_unique<CardPanel>(app, questions);
    else if (screen == QLatin1String("remote"))
        panel = std::make_unique<RemotePanel>(app, questions);
    else if (screen == QLatin1String("trash"))
        panel = std::make_unique<TrashPanel>(app, questions);
    else if (screen == QLatin1String("relays"))
        panel = std::make_unique<RelaysPanel>(app, questions);
    else if (screen == QLatin1String("ignore"))
        panel = std::make_unique<IgnorePanel>(app, questions);
    else if (screen.startsWith(QLatin1String("share:")))
        panel = std::make_unique<SharePanel>(app, questions, sharedFolderPath(controller, screen.mid(6)));
    else
        throw UsageError("SCREEN is card, remote, trash, relays, ignore or share:PATH");
    Driver driver(*panel, questions);
    // Started but not waited for, so a first "state" may show the panel before its opening is
    // complete; the first action waits for both.
    if (auto opening = panel->opening())
        driver.start(std::move(*opening));
    std::string line;
    // Reading blocks this thread, so the event loop moves only while a command is being waited on.
    // End of input stops the loop just as "quit" does.
    while (std::getline(std::cin, line)) {
        const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        std::optional<Json> reply;
        try {
            reply = driver.run(words);
        } catch (const UsageError& error) {
            // A usage error is answered as a line of its own and the session goes on; other
            // exceptions leave the function.
            reply = Json{{"error", error.what()}};
        }
        if (!reply)
            break;
        ctx.out() << QString::fromStdString(reply->dump()) << "\n";
        ctx.out().flush();
    }
    // Reached after "quit" and after end of input alike, and awaited while the app still exists.
    ctx.wait(app.core().flush());
    return 0;
}

} // namespace orbvane::devtool
