// browser fmt-size N: the file manager's size text of N bytes.
// browser unique-dest DIR NAME: where a copy of NAME goes in DIR.
// browser drive --root DIR [--dir DIR] [--show-hidden] [--list] [--width W]
//   [--height H]: the file manager shown offscreen over DIR (a private
//   preference file, English), driven by commands on stdin, one JSON line
//   answered per command (see Driver::run). Besides navigation, menus and
//   gestures: "clip files PATH...", "clip text TEXT" (the rest of the line),
//   "clip image FILE" and "clip show" write or read the session's clipboard
//   ({"urls","text","image"}); "paste", "drop PATH..." and "copy-clipboard"
//   answer the state plus "snack"; in the trash "selected restore" and
//   "selected delforever" (after "answer yes") run the trash actions.
#include "core/files/folder_names.h"
#include "core/vpn/flag_notifier.h"
#include "features/container/app_container.h"
#include "features/filebrowser/file_manager_state.h"
#include "features/filebrowser/folder_browser_screen.h"
#include "features/filebrowser/kit_folder_browser_questions.h"
#include "features/screens/platform.h"
#include "features/shell/app_shell.h"
#include "features/shell/reset_tick_notifier.h"
#include "features/shell/root_view.h"
#include "features/widgets/browser_item_rects.h"
#include "tests/support/doubles/recording_folder_browser_questions.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/screen_session.h"

#include <QFileInfo>
#include <QTest>
#include <QTextStream>

#include <nlohmann/json.hpp>

#include <deque>
#include <iostream>
#include <string>

namespace orbvane::devtool::browser_command {
namespace {

using Json = nlohmann::ordered_json;

const ArgTable kDriveOptions{
    {"--root", ArgKind::value, "DIR", true}, {"--dir", ArgKind::value, "DIR"},
    {"--show-hidden", ArgKind::flag},        {"--list", ArgKind::flag},
    {"--width", ArgKind::value, "W"},        {"--height", ArgKind::value, "H"},
};
const CommandSyntax kSyntax{"browser",
                            {"fmt-size N", "unique-dest DIR NAME", "drive " + Args::usage(kDriveOptions)},
                            "the file manager's rules, and the file manager driven from stdin"};

constexpr int kSettleMs = 10000;

Json stringOrNull(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

// The questions of a driven file manager: answered from the queue that
// "answer" fills (none queued: dismissed) and remembered for the replies;
// snack bars show on the page as well.
class DrivenQuestions : public test::RecordingFolderBrowserQuestions {
public:
    DrivenQuestions(const ScreenContext& context, QWidget& page) : _kit(context, page) {}
    void snack(const QString& text) override
    {
        RecordingFolderBrowserQuestions::snack(text);
        _kit.snack(text);
    }

private:
    KitFolderBrowserQuestions _kit;
};

class Driver {
public:
    Driver(DevtoolContext& ctx, FolderBrowserScreen& screen, ScreenSession& session, DrivenQuestions& dialogs)
        : _ctx(ctx), _screen(screen), _session(session), _model(screen.model()), _dialogs(dialogs)
    {
    }

    // The reply to one command line (WORDS, as typed in LINE); none for
    // "quit".
    std::optional<Json> run(const QStringList& words, const QString& line);

private:
    Json state();
    Json withOutcome(Json reply);
    Json menu(const std::optional<QList<FolderMenuItem>>& items);
    Json clip(const QStringList& words, const QString& line);
    Json clipboard() const;
    QPoint global(const QStringList& words, int at) const;
    BrowserItemRects entryRects() const { return BrowserItemRects(_screen.tileRects()); }
    void settle();
    int index(const QStringList& words, int at) const;

    DevtoolContext& _ctx;
    FolderBrowserScreen& _screen;
    ScreenSession& _session;
    FolderBrowserModel& _model;
    DrivenQuestions& _dialogs;
    QPoint _bandFrom;
};

void Driver::settle()
{
    ScreenSession::settle();
    if (!QTest::qWaitFor([this] { return !_model.state().loading; }, kSettleMs))
        throw AppError("the listing was not read within 10 s");
    ScreenSession::settle();
}

int Driver::index(const QStringList& words, int at) const
{
    bool ok = false;
    const int value = words.value(at).toInt(&ok);
    if (!ok || value < 0 || value >= _model.entries().size())
        throw UsageError(QStringLiteral("no entry %1").arg(words.value(at)).toStdString());
    return value;
}

QPoint Driver::global(const QStringList& words, int at) const
{
    bool okX = false;
    bool okY = false;
    const QPoint local(words.value(at).toInt(&okX), words.value(at + 1).toInt(&okY));
    if (!okX || !okY)
        throw UsageError("a point is X Y in window coordinates");
    return _session.view().mapToGlobal(local);
}

Json Driver::state()
{
    const FolderBrowserView& view = _model.state();
    // Subtitles come once the listing is measured, off the event loop.
    QTest::qWait(50);
    Json out;
    out["dir"] = view.currentPath.toStdString();
    out["atRoot"] = view.atRoot;
    out["inTrash"] = view.inTrash;
    out["title"] = view.title.toStdString();
    out["grid"] = view.grid;
    out["selectionMode"] = view.selectionMode;
    Json selected = Json::array();
    for (const QString& path : view.selected)
        selected.push_back(path.toStdString());
    out["selected"] = selected;
    Json entries = Json::array();
    Json rects = Json::array();
    const QMap<int, QRect> tiles = _screen.tileRects();
    for (int i = 0; i < view.rows.size(); ++i) {
        const FolderBrowserRow& row = view.rows.at(i);
        Json entry;
        entry["name"] = row.name.toStdString();
        entry["kind"] = folderEntryKindWord(row.entry.kind).toStdString();
        entry["icon"] = row.entry.isDir() ? (row.trashIcon ? "trash" : "folder") : fileIconWord(row.icon).toStdString();
        entry["subtitle"] = row.subtitle.toStdString();
        entries.push_back(entry);
        if (tiles.contains(i)) {
            const QRect rect = tiles.value(i);
            const QPoint topLeft = _session.view().mapFromGlobal(rect.topLeft());
            rects.push_back(Json::array({topLeft.x(), topLeft.y(), rect.width(), rect.height()}));
        } else {
            rects.push_back(nullptr);
        }
    }
    out["entries"] = entries;
    out["rects"] = rects;
    out["signature"] = _model.signature().toStdString();
    out["fab"] = view.hasRoot();
    out["actions"] = {{"newFolder", view.hasRoot()},
                      {"desktopLink", view.hasRoot()},
                      {"openFolder", view.hasRoot()},
                      {"shareLink", view.hasRoot()}};
    Json sections = Json::array();
    for (const QString& section : view.sections)
        sections.push_back(section.toStdString());
    out["sections"] = sections;
    return out;
}

Json Driver::withOutcome(Json reply)
{
    reply["snack"] = stringOrNull(_dialogs.snacks.isEmpty() ? std::nullopt : std::optional(_dialogs.snacks.last()));
    if (_dialogs.lastDialog)
        reply["dialog"] = {{"title", _dialogs.lastDialog->first.toStdString()},
                           {"text", _dialogs.lastDialog->second.toStdString()}};
    else
        reply["dialog"] = nullptr;
    return reply;
}

Json Driver::menu(const std::optional<QList<FolderMenuItem>>& items)
{
    Json out;
    if (!items) {
        out["items"] = nullptr;
        return out;
    }
    Json words = Json::array();
    for (const FolderMenuItem& item : *items)
        words.push_back(FolderBrowserModel::commandWord(item.command).toStdString());
    out["items"] = words;
    return out;
}

Json Driver::clipboard() const
{
    Platform& platform = _session.container().platform();
    Json urls = Json::array();
    for (const QUrl& url : platform.clipboardUrls())
        urls.push_back(url.toString().toStdString());
    const QString text = platform.clipboardText();
    return Json{{"urls", urls},
                {"text", text.isNull() || text.isEmpty() ? Json(nullptr) : Json(text.toStdString())},
                {"image", !platform.clipboardImage().isNull()}};
}

// clip files PATH..., clip text TEXT (the rest of the line), clip image
// FILE, clip show: the session's clipboard written or read.
Json Driver::clip(const QStringList& words, const QString& line)
{
    Platform& platform = _session.container().platform();
    const QString kind = words.value(1);
    if (kind == QLatin1String("files") && words.size() > 2) {
        QList<QUrl> urls;
        for (const QString& path : words.mid(2))
            urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        platform.setClipboardUrls(urls);
    } else if (kind == QLatin1String("text")) {
        const qsizetype at = line.indexOf(QLatin1String("text"));
        platform.setClipboardText(line.mid(at + 4).remove(0, 1));
    } else if (kind == QLatin1String("image") && words.size() == 3) {
        const QImage image(words.at(2));
        if (image.isNull())
            throw UsageError(QStringLiteral("not an image: %1").arg(words.at(2)).toStdString());
        platform.setClipboardImage(image);
    } else if (kind != QLatin1String("show")) {
        throw UsageError("clip files PATH... | clip text TEXT | clip image FILE | clip show");
    }
    return clipboard();
}

std::optional<Json> Driver::run(const QStringList& words, const QString& line)
{
    const QString command = words.value(0);
    if (command == QLatin1String("quit"))
        return std::nullopt;
    if (command == QLatin1String("clip"))
        return clip(words, line);
    if (command == QLatin1String("paste")) {
        _ctx.wait(_model.pasteHere());
        settle();
        return withOutcome(state());
    }
    if (command == QLatin1String("drop")) {
        QStringList paths;
        for (const QString& path : words.mid(1))
            paths.append(QFileInfo(path).absoluteFilePath());
        _ctx.wait(_model.onDropFiles(paths));
        settle();
        return withOutcome(state());
    }
    if (command == QLatin1String("copy-clipboard")) {
        _model.copySelectedToClipboard();
        settle();
        return withOutcome(state());
    }
    if (command == QLatin1String("selected") && words.value(1) == QLatin1String("restore")) {
        _ctx.wait(_model.restoreSelected());
        settle();
        return withOutcome(state());
    }
    if (command == QLatin1String("selected") && words.value(1) == QLatin1String("delforever")) {
        _ctx.wait(_model.deleteForeverSelected());
        settle();
        return withOutcome(state());
    }
    if (command == QLatin1String("state"))
        return state();
    if (command == QLatin1String("open")) {
        const FolderOpenRequest request = _model.openEntry(index(words, 1));
        settle();
        Json out;
        out["opened"] = folderOpenKindWord(request.kind).toStdString();
        if (request.kind == FolderOpenRequest::Kind::pager) {
            Json files = Json::array();
            for (const QString& path : request.pagerFiles)
                files.push_back(nameOfPath(path).toStdString());
            out["pager"] = {{"files", files}, {"index", request.pagerIndex}};
        } else {
            out["pager"] = nullptr;
        }
        return out;
    }
    if (command == QLatin1String("tap")) {
        _model.tap(index(words, 1), words.value(2) == QLatin1String("ctrl"));
    } else if (command == QLatin1String("back")) {
        const bool consumed = _model.onBack();
        settle();
        Json out = state();
        out["consumed"] = consumed;
        return out;
    } else if (command == QLatin1String("up")) {
        _model.goUp();
    } else if (command == QLatin1String("reload")) {
        _ctx.wait(_model.reload());
    } else if (command == QLatin1String("reset-tick")) {
        _session.container().fileManager().folderBrowserResetTick().advance();
    } else if (command == QLatin1String("wait")) {
        QTest::qWait(words.value(1).toInt());
    } else if (command == QLatin1String("menu")) {
        return menu(_model.entryMenuItems(index(words, 1)));
    } else if (command == QLatin1String("selection-menu")) {
        return menu(_model.selectionMenuItems());
    } else if (command == QLatin1String("empty-menu")) {
        return menu(_model.emptyAreaMenuItems());
    } else if (command == QLatin1String("run")) {
        if (const auto named = FolderBrowserModel::commandNamed(FolderBrowserModel::Menu::entry, words.value(2)))
            _ctx.wait(_model.runEntryCommand(index(words, 1), *named));
        settle();
        return withOutcome(state());
    } else if (command == QLatin1String("selected")) {
        if (const auto named = FolderBrowserModel::commandNamed(FolderBrowserModel::Menu::selection, words.value(1)))
            _ctx.wait(_model.runSelectionAction(*named));
        settle();
        return withOutcome(state());
    } else if (command == QLatin1String("answer")) {
        _dialogs.answers.push_back(words.mid(1).join(QLatin1Char(' ')));
        Json out;
        out["queued"] = _dialogs.answers.size();
        return out;
    } else if (command == QLatin1String("longpress")) {
        const QPoint at = global(words, 1);
        _model.longPressStart(at, entryRects().rowAt(at));
    } else if (command == QLatin1String("move")) {
        const QPoint at = global(words, 1);
        _model.longPressMove(at, entryRects().rowAt(at));
    } else if (command == QLatin1String("release")) {
        _model.longPressEnd();
    } else if (command == QLatin1String("band")) {
        const QPoint at = global(words, 1);
        _bandFrom = at;
        _model.bandStart(at, entryRects().rowAt(at));
    } else if (command == QLatin1String("band-to")) {
        const QPoint at = global(words, 1);
        _model.bandUpdate(at, entryRects().rowsUnder(spannedRect(_bandFrom, at)));
    } else if (command == QLatin1String("band-end")) {
        _model.bandEnd();
    } else if (command == QLatin1String("key")) {
        static const QMap<QString, FolderBrowserModel::Key> keys{
            {QStringLiteral("Delete"), FolderBrowserModel::Key::Delete},
            {QStringLiteral("F8"), FolderBrowserModel::Key::F8},
            {QStringLiteral("Backspace"), FolderBrowserModel::Key::Backspace},
            {QStringLiteral("V"), FolderBrowserModel::Key::V},
            {QStringLiteral("C"), FolderBrowserModel::Key::C}};
        if (!keys.contains(words.value(1)))
            throw UsageError("key Delete|F8|Backspace|V|C [ctrl]");
        const bool handled = _model.key(keys.value(words.value(1)), words.value(2) == QLatin1String("ctrl"));
        QTest::qWait(200);
        settle();
        Json out = withOutcome(state());
        out["handled"] = handled;
        return out;
    } else {
        throw UsageError(QStringLiteral("unknown command: %1").arg(command).toStdString());
    }
    settle();
    return state();
}

int drive(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kDriveOptions, Args::Order::optionsFirst);
    if (!args.words().isEmpty())
        throw kSyntax.usageError();
    ScreenOptions options;
    options.route = QStringLiteral("/folder-browser");
    options.rootDir = args.value("--root");
    options.width = args.value("--width", QStringLiteral("1000")).toInt();
    options.height = args.value("--height", QStringLiteral("700")).toInt();
    options.language = QStringLiteral("en");
    if (options.width <= 0 || options.height <= 0)
        throw kSyntax.usageError();
    ScreenSession session(ctx, options);
    auto* screen = qobject_cast<FolderBrowserScreen*>(session.view().shell()->page());
    if (!screen)
        throw AppError("the file manager did not open");
    DrivenQuestions dialogs(session.view().shell()->screenContext(), *screen);
    screen->setQuestions(dialogs);
    FolderBrowserModel& model = screen->model();
    ScreenSession::waitForListing(model);
    if (args.flag("--show-hidden"))
        session.container().fileManager().showHiddenFiles().set(true);
    if (args.flag("--list") && model.state().grid)
        model.toggleView();
    if (args.has("--dir"))
        model.openDir(QFileInfo(args.value("--dir")).absoluteFilePath());
    Driver driver(ctx, *screen, session, dialogs);
    QTest::qWait(50);
    ScreenSession::waitForListing(model);
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList command = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (command.isEmpty())
            continue;
        std::optional<Json> reply;
        try {
            reply = driver.run(command, QString::fromStdString(line));
        } catch (const UsageError& error) {
            reply = Json{{"error", error.what()}};
        }
        if (!reply)
            break;
        ctx.out() << QString::fromStdString(reply->dump()) << "\n";
        ctx.out().flush();
    }
    session.finish();
    return 0;
}

int browserCommand(DevtoolContext& ctx, const QStringList& words)
{
    const QString sub = words.value(0);
    if (sub == QLatin1String("fmt-size") && words.size() == 2) {
        bool ok = false;
        const qint64 bytes = words.at(1).toLongLong(&ok);
        if (!ok || bytes < 0)
            throw kSyntax.usageError();
        ctx.out() << formatSize(bytes) << "\n";
        return 0;
    }
    if (sub == QLatin1String("unique-dest") && words.size() == 3) {
        const auto dest = uniqueDestination(QFileInfo(words.at(1)).absoluteFilePath(), words.at(2));
        if (!dest)
            throw AppError("every name is taken");
        ctx.out() << *dest << "\n";
        return 0;
    }
    if (sub == QLatin1String("drive"))
        return drive(ctx, words.mid(1));
    throw kSyntax.usageError();
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, browserCommand);

} // namespace orbvane::devtool::browser_command
