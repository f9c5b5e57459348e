// webdav-browse URL --user U --pass P [--row-height N] [--temp DIR] [--yes] [--pick-log] ACTION...
// Drives the remote folder browser's model over a real server, one JSON
// line per action. Files are never opened: "opened" says what would be.
// Each line tells the snack shown (a catalogue key where the text is one)
// and the WebDAV requests the action made.
#include "core/app/core_services.h"
#include "core/capture/clipboard_paste_queue.h"
#include "core/concurrency/executors.h"
#include "core/diagnostics/error_reporter.h"
#include "core/net/http_client.h"
#include "core/util/clock.h"
#include "core/webdav/webdav_dav_client.h"
#include "features/capture/capture_pages.h"
#include "features/screens/platform_clipboard_access.h"
#include "features/webdavclient/remote_size_model.h"
#include "features/webdavclient/webdav_browse_model.h"
#include "features/webdavclient/webdav_browse_operations.h"
#include "features/webdavclient/webdav_browse_transfers.h"
#include "features/widgets/browser_item_rects.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/catalogue_data.h"
#include "tests/support/doubles/recording_webdav_browse_questions.h"
#include "tests/support/screens/recording_platform.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace orbvane::devtool::webdav_browse_command {
namespace {

using Json = nlohmann::ordered_json;

// An action word has to be known in three places: here for the help, in kActions so that a list of
// names before it ends there, and in the dispatch of Driver::run or Driver::transferAction. A word
// missing from kActions would be swallowed as a name by a variadic action standing in front of it.
const CommandSyntax kSyntax{
    "webdav-browse",
    {"URL --user U --pass P [--row-height N] [--temp DIR] [--yes] [--pick-log] ACTION..."},
    "drives the remote folder browser; actions: list, open NAME, up, back, tap NAME [--ctrl], long NAME, clear, "
    "key Delete|F8|Backspace|Ctrl+V[+repeat], band X1 Y1 X2 Y2, menu NAME, empty-menu, download NAME, gallery NAME, "
    "select NAME..., delete NAME... (answers yes), move NAME DEST-PATH (the folder picked, walked from the root: "
    "\"/\", \"/sub/\"), mkdir TEXT, size NAME, paste [--clipboard-text T] [--clipboard-files F,...] "
    "[--clipboard-empty], drop PATH..., upload PATH..., link URL, note NAME TEXT, save --dest DIR|--downloads, share; "
    "one JSON line per action, each with \"snack\" (the catalogue key of a text that is one, else the text, or "
    "null), \"requests\" [{\"method\",\"url\"}] and \"shared\" (the files shared, or null); size lines add "
    "\"size\" and \"items\" (null for a file); --yes answers the Delete and F8 keys' question yes; --pick-log "
    "prints a {\"picker\":...} line per folder the picker listed"};

// The capture pages as a script: the camera and the recorder give nothing,
// the note editor and the link dialog what the action names.
class ScriptedPages : public CapturePages {
public:
    // Both overrides finish at once with no result, which stands for a user who cancelled.
    QCoro::Task<QStringList> capturePhotosWithCamera() override { co_return QStringList(); }
    QCoro::Task<std::optional<QString>> recordVoiceToTemp() override { co_return std::nullopt; }
    QCoro::Task<std::optional<TextNote>> composeTextNote() override { co_return note; }
    QCoro::Task<std::optional<QString>> askWebUrl() override { co_return url; }
    // Set by the driver just before the matching action starts, and kept afterwards; an unset
    // value answers as a cancelled dialog would.
    std::optional<TextNote> note;
    std::optional<QString> url;
};

// The save destination sheet answered from the action's option.
class ScriptedTransferDialogs : public WebDavTransferDialogs {
public:
    QCoro::Task<std::optional<QString>> chooseCapture() override { co_return std::nullopt; }
    QCoro::Task<std::optional<SaveDestinationChoice>> chooseDestination(QString) override { co_return destination; }
    std::optional<SaveDestinationChoice> destination;
};

// The catalogue key whose English text is TEXT, for texts without
// arguments; none for any other text.
std::optional<QString> catalogueKeyOf(const QString& text)
{
    // The English messages and messageInfos() are read as parallel arrays: index i must mean the
    // same message in both. The scan is linear and the first match wins, so two keys with the same
    // English text report the one that comes earlier in the catalogue.
    const LanguageCatalogue* english = findLanguageCatalogue(u"en");
    if (!english || !english->messages)
        return std::nullopt;
    const auto infos = messageInfos();
    for (size_t i = 0; i < infos.size(); ++i) {
        // A message with arguments has no fixed text to compare; snackKey handles the counted ones
        // it knows by pattern.
        if (!infos[i].arguments.empty())
            continue;
        const Message& message = english->messages[i];
        QString joined;
        for (int piece = 0; piece < message.size; ++piece)
            joined += message.pieces[piece].literal;
        // The size check keeps a message without pieces from matching an empty text.
        if (message.size > 0 && joined == text)
            return infos[i].key.toString();
    }
    return std::nullopt;
}

// The catalogue key of the snack TEXT: the key whose English text it is,
// a count standing for any number, else TEXT itself.
Json snackKey(const AppLocalizations& texts, const QString& text)
{
    if (const auto key = catalogueKeyOf(text))
        return key->toStdString();
    // The marker is a number long enough not to occur in the wording itself. Formatting the
    // message with it shows where the count goes: a text like "N 9876543 files" becomes the
    // pattern "N \d+ files", which then matches "N 3 files". Escaping comes first, so that the
    // inserted \d+ is not escaped along with the wording; escaping leaves digits alone, so the
    // marker can still be found.
    constexpr qint64 kMarker = 9'876'543;
    const std::pair<const char*, QString> counted[] = {{"fbPasted", texts.fbPasted(kMarker)},
                                                       {"wcSavedN", texts.wcSavedN(kMarker)}};
    for (const auto& [key, english] : counted) {
        const QString pattern =
            QRegularExpression::escape(english).replace(QString::number(kMarker), QStringLiteral("\\d+"));
        // Anchored at both ends, so a longer text that merely contains the counted message is
        // reported as text and not as the key.
        if (QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$')).match(text).hasMatch())
            return key;
    }
    return text.toStdString();
}

// What the browser would have opened.
class RecordingOpener : public RemoteFileOpener {
public:
    // Keeps only the names and the start index; the headers map and the delete callback are
    // dropped, so nothing can be deleted through a recorded gallery.
    void openGallery(QList<RemoteGalleryItem> items, int start, QMap<QString, QString>, DeleteItem) override
    {
        Json names = Json::array();
        for (const RemoteGalleryItem& item : items)
            names.push_back(item.name.toStdString());
        opened = Json{{"kind", "gallery"}, {"items", names}, {"start", start}};
    }
    QCoro::Task<void> openPdf(QString path, QString) override
    {
        opened = Json{{"kind", "pdf"}, {"path", path.toStdString()}};
        co_return;
    }
    QCoro::Task<void> openAudio(QString path, QString) override
    {
        opened = Json{{"kind", "audio"}, {"path", path.toStdString()}};
        co_return;
    }
    // Null means that nothing was opened. Driver::run resets it before each action and also fills
    // it itself for results that do not come through this interface, such as folders and
    // downloads.
    Json opened;
};

// Driver keeps a reference to this struct, so it must outlive the driver.
struct Options {
    QString url;
    QString user;
    QString password;
    // Used only to lay out the rows that the band action is tested against.
    int rowHeight = 48;
    QString temp;
    bool yes = false;
    bool pickLog = false;
    QStringList actions;
};

// The actions, for reading the names of a variadic one up to the next.
const QStringList kActions{"list",  "open",       "up",       "back",    "tap",    "long",   "clear", "key",   "band",
                           "menu",  "empty-menu", "download", "gallery", "select", "delete", "move",  "mkdir", "size",
                           "paste", "drop",       "upload",   "link",    "note",   "save",   "share"};

// The tool's own options are recognised at any position, even after the actions; of the other
// words the first is the URL and the rest are actions. "URL list --yes open a" gives the actions
// list, open, a with yes set. Options that belong to an action, such as --ctrl or --dest, are not
// known here and pass through in their place.
Options parse(const QStringList& words)
{
    Options options;
    for (int i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        // Takes the following word whatever it looks like, even one starting with "--", and moves
        // i past it so the loop does not read it again.
        const auto value = [&]() {
            if (i + 1 >= words.size())
                throw UsageError(QStringLiteral("%1 needs a value").arg(word).toStdString());
            return words[++i];
        };
        if (word == QLatin1String("--user"))
            options.user = value();
        else if (word == QLatin1String("--pass"))
            options.password = value();
        else if (word == QLatin1String("--row-height"))
            options.rowHeight = value().toInt();
        else if (word == QLatin1String("--temp"))
            options.temp = value();
        else if (word == QLatin1String("--yes"))
            options.yes = true;
        else if (word == QLatin1String("--pick-log"))
            options.pickLog = true;
        else if (options.url.isEmpty())
            options.url = word;
        else
            options.actions.append(word);
    }
    // toInt() gives 0 for text that is not a number, so "--row-height abc" is refused here
    // together with zero and negative heights.
    if (options.url.isEmpty() || options.rowHeight <= 0)
        throw UsageError("webdav-browse needs a URL (and a positive --row-height)");
    return options;
}

// Runs the event loop until the model has stopped loading and the driven task has ended. RUNNING
// is a reference because runAndClear changes the flag while this loop spins; a copy would keep its
// first value until the deadline. Reaching the deadline is no error: the caller goes on and prints
// the state as it is, with "loading" still true if that was the cause.
void settle(const WebDavBrowseModel& model, const bool& running)
{
    const QDeadlineTimer deadline(60'000);
    while ((model.state().loading || running) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // Gives events queued by the last step a chance to run before the state is read.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The view's state as JSON. "selected" is built while walking the rows, so it follows the
// listing's order and leaves out a selected href that no longer has a row.
Json stateJson(const WebDavBrowseModel& model)
{
    const WebDavBrowseView& view = model.state();
    Json entries = Json::array();
    Json selected = Json::array();
    for (const WebDavBrowseRow& row : view.rows) {
        entries.push_back(Json{{"name", row.name.toStdString()},
                               {"href", row.href.toStdString()},
                               {"dir", row.dir},
                               {"subtitle", row.subtitle.toStdString()}});
        // Selection is held by href but printed by name.
        if (view.selected.contains(row.href))
            selected.push_back(row.name.toStdString());
    }
    Json stack = Json::array();
    for (const QString& url : view.stack)
        stack.push_back(url.toStdString());
    return Json{{"stack", stack},          {"entries", entries},
                {"loading", view.loading}, {"error", view.error ? Json(view.error->toStdString()) : Json()},
                {"busy", view.busy},       {"selecting", view.selecting},
                {"selected", selected}};
}

class Driver {
public:
    // The texts are looked up again here because _texts is declared after _model and does not
    // exist yet when the model is built.
    Driver(DevtoolContext& ctx, const Options& options)
        : _ctx(ctx), _options(options),
          _model(WebDavBrowseModel::Deps{_http, _executors, _platform, _opener, _dialogs,
                                         lookupAppLocalizations(LocaleTag::parse(u"en")),
                                         options.temp.isEmpty() ? QDir::tempPath() : options.temp},
                 WebDavConnection{{}, {}, options.url, options.user, options.password})
    {
        _dialogs.yes = options.yes;
        watchTransfers();
    }

    // Usage errors leave through an exception at the action concerned; the lines of the actions
    // before it are already flushed by then.
    int run()
    {
        // The first listing happens before any action, because entry names are resolved against
        // the loaded rows. It gets no line of its own, and its requests appear in none, since
        // startTransferLine() clears them before the first action.
        _ctx.wait(_model.load());
        const QStringList& actions = _options.actions;
        for (int i = 0; i < actions.size(); ++i) {
            const QString action = actions[i];
            // Advances the outer loop's index, so words taken as values are not read as actions
            // afterwards. The value may itself be an action word: "open list" opens an entry named
            // list.
            const auto next = [&]() {
                if (i + 1 >= actions.size())
                    throw UsageError(QStringLiteral("%1 needs a value").arg(action).toStdString());
                return actions[++i];
            };
            // Everything recorded per action is cleared before the dispatch, so that a line shows
            // only what its own action caused.
            _opener.opened = Json();
            startTransferLine();
            std::optional<Json> sized;
            Json menu;
            Json handled;
            bool closed = false;
            QString label = action;
            if (action == QLatin1String("list")) {
                _ctx.wait(_model.load());
            } else if (action == QLatin1String("open")) {
                const int index = indexOf(next());
                // A copy, so that it stays valid if the model replaces its entries while the
                // action runs.
                const WebDavEntry entry = _model.entries()[index];
                if (entry.isDir) {
                    _model.openDir(entry);
                    // Folders do not go through RecordingOpener, so the driver writes the record
                    // itself.
                    _opener.opened = Json{{"kind", "dir"}, {"path", entry.href.toStdString()}};
                } else {
                    drive(_model.openFile(entry));
                }
            } else if (action == QLatin1String("up")) {
                _model.goUp();
            } else if (action == QLatin1String("back")) {
                closed = _model.requestClose();
            } else if (action == QLatin1String("tap")) {
                const int index = indexOf(next());
                // The flag is optional, so it is looked at first and consumed only when it is
                // there; next() would take a following action word or fail at the end.
                const bool control = i + 1 < actions.size() && actions[i + 1] == QLatin1String("--ctrl");
                if (control)
                    ++i;
                // What a tap did is read from the stack: if it grew, a folder was entered and its
                // last URL is the one opened. A stack going from one URL to two reports the
                // second; a tap that leaves it the same length keeps whatever the opener recorded.
                const QStringList stackBefore = _model.state().stack;
                drive(_model.tap(index, control));
                if (_model.state().stack.size() > stackBefore.size())
                    _opener.opened = Json{{"kind", "dir"}, {"path", _model.state().stack.last().toStdString()}};
            } else if (action == QLatin1String("long")) {
                _model.startSelection(indexOf(next()));
            } else if (action == QLatin1String("clear")) {
                _model.clearSelection();
            } else if (action == QLatin1String("key")) {
                handled = key(next());
            } else if (action == QLatin1String("band")) {
                // Read in separate statements because C++ leaves the order in which function
                // arguments are evaluated open, and each call moves the index.
                const int x1 = next().toInt();
                const int y1 = next().toInt();
                const int x2 = next().toInt();
                const int y2 = next().toInt();
                const BrowserItemRects rows = rowRects();
                // One whole drag in the order the model gets it from a pointer: start, a single
                // move to the far corner, end. Rows are hit-tested against the made-up layout of
                // rowRects().
                _model.bandStart(QPoint(x1, y1), rows.rowAt(QPoint(x1, y1)));
                _model.bandUpdate(QPoint(x2, y2), rows.rowsUnder(spannedRect(QPoint(x1, y1), QPoint(x2, y2))));
                _model.bandEnd();
            } else if (action == QLatin1String("menu")) {
                menu = values(_model.entryMenu(indexOf(next())));
            } else if (action == QLatin1String("empty-menu")) {
                menu = values(_model.emptyAreaMenu());
            } else if (action == QLatin1String("download")) {
                // Waited for directly and not through drive(), because the resulting path is
                // needed; without a path "opened" stays null.
                const auto path = _ctx.wait(_model.download(_model.entries()[indexOf(next())]));
                if (path)
                    _opener.opened = Json{{"kind", "download"}, {"path", path->toStdString()}};
            } else if (action == QLatin1String("gallery")) {
                int start = 0;
                const auto items = _model.galleryItems(_model.entries()[indexOf(next())], &start);
                Json names = Json::array();
                for (const RemoteGalleryItem& item : items)
                    names.push_back(item.name.toStdString());
                _opener.opened = Json{{"kind", "gallery"}, {"items", names}, {"start", start}};
            } else if (transferAction(action, actions, i)) {
            } else if (action == QLatin1String("delete")) {
                // All names are resolved before the deletion starts, so one unknown name throws
                // while nothing has been deleted yet.
                QList<WebDavEntry> chosen;
                for (const QString& name : names(actions, i))
                    chosen.append(_model.entries()[indexOf(name)]);
                // This action always answers yes, while the Delete and F8 keys follow --yes. The
                // earlier answer is put back so that a key action later in the same run still gets
                // it.
                const bool yes = _dialogs.yes;
                _dialogs.yes = true;
                drive(_model.operations().deleteEntries(chosen));
                _dialogs.yes = yes;
            } else if (action == QLatin1String("move")) {
                const WebDavEntry entry = _model.entries()[indexOf(next())];
                // The path and the cleared view log must be in place before moveEntry() runs, as
                // the picker is answered from them. Without the clearing, --pick-log would print
                // the folders of earlier moves again.
                _dialogs.pickPath = next();
                _dialogs.pickerViews.clear();
                drive(_model.operations().moveEntry(entry));
                if (_options.pickLog)
                    printPickerViews();
                if (_dialogs.unlisted)
                    _ctx.err() << "the picker lists no folder named " << *_dialogs.unlisted << "\n";
            } else if (action == QLatin1String("mkdir")) {
                _dialogs.name = next();
                drive(_model.operations().newFolder());
            } else if (action == QLatin1String("size")) {
                const WebDavEntry entry = _model.entries()[indexOf(next())];
                // Cleared first, so that a size shown by an earlier action cannot be taken for
                // this one's.
                _dialogs.size.reset();
                drive(_model.operations().showRemoteSize(entry));
                // Only a finished count is reported; otherwise the line simply lacks "size" and
                // "items".
                if (_dialogs.size && _dialogs.size->state().done) {
                    const RemoteSizeView& view = _dialogs.size->state();
                    sized = Json{{"size", view.size.toStdString()}, {"items", view.items ? Json(*view.items) : Json()}};
                }
            } else {
                throw UsageError(QStringLiteral("unknown webdav-browse action %1").arg(action).toStdString());
            }
            // Needed even after drive(): actions such as up, open on a folder, back and key call
            // the model directly and may leave a load going. Transfers are waited for next, and
            // only then is the platform asked for opened files, so that late calls still count for
            // this action.
            settle(_model, _running);
            settleTransfers();
            noteSystemOpen();
            // The ordered JSON type keeps insertion order, so "action" comes first, then the
            // state, then the action's own fields.
            Json line{{"action", label.toStdString()}};
            line.update(stateJson(_model));
            line["opened"] = _opener.opened;
            line["menu"] = menu;
            line["handled"] = handled;
            line["closed"] = closed;
            transferFields(line);
            if (sized)
                line.update(*sized);
            _ctx.out() << QString::fromStdString(line.dump()) << "\n";
            // Flushed per action, so that a reader sees each result at once and keeps it if a
            // later action throws.
            _ctx.out().flush();
        }
        return 0;
    }

private:
    // The rows as a column of the given height, 400 wide, from (0, 0).
    BrowserItemRects rowRects() const
    {
        // Row i covers y from i * rowHeight up to the next row. With the default of 48, row 0
        // spans 0 to 47 and row 2 spans 96 to 143, so a band starting at y 100 starts on row 2.
        QMap<int, QRect> rects;
        for (int i = 0; i < _model.entries().size(); ++i)
            rects.insert(i, QRect(0, i * _options.rowHeight, 400, _options.rowHeight));
        return BrowserItemRects(rects);
    }

    // The names after action I, up to the next action word; at least one.
    static QStringList names(const QStringList& actions, int& i)
    {
        // Read before wordsAfter() moves the index, so that the error names the action and not its
        // last word.
        const QString action = actions[i];
        const QStringList out = wordsAfter(actions, i);
        if (out.isEmpty())
            throw UsageError(QStringLiteral("%1 needs a name").arg(action).toStdString());
        return out;
    }

    // Printed as soon as the move has run, so these lines come before the move's own line. "up" is
    // null where the picker cannot go up, and "empty" is null where it shows no such text.
    void printPickerViews()
    {
        for (const RemoteFolderPickerView& view : _dialogs.pickerViews) {
            Json rows = Json::array();
            for (const RemoteFolderPickerRow& row : view.folders)
                rows.push_back(row.name.toStdString());
            Json picker{{"shown", view.shown.toStdString()},
                        {"up", view.canGoUp ? Json(view.upText.toStdString()) : Json()},
                        {"rows", rows},
                        {"empty", view.emptyText.isEmpty() ? Json() : Json(view.emptyText.toStdString())}};
            _ctx.out() << QString::fromStdString(Json{{"picker", picker}}.dump()) << "\n";
        }
    }

    // Turns a listed name into a row index and ends the run with a usage error when the current
    // listing has none. The index holds only until the listing changes, so callers use it at once.
    int indexOf(const QString& name) const
    {
        const auto index = _model.indexOf(name);
        if (!index)
            throw UsageError(QStringLiteral("no entry named %1 is listed").arg(name).toStdString());
        return *index;
    }

    // Starts a task and spins the event loop until it ends or settle() gives up. The flag must be
    // raised before the start: a task that never suspends finishes inside runDetached, and setting
    // the flag afterwards would undo its clearing and make settle() wait the full minute.
    void drive(QCoro::Task<void>&& task)
    {
        _running = true;
        ErrorReporter::runDetached(runAndClear(std::move(task)));
        settle(_model, _running);
    }

    // Takes the task by value so that it lives in this coroutine's frame for as long as it runs,
    // even when drive() has stopped waiting. An exception goes to the error stream and the action
    // still gets its line.
    QCoro::Task<void> runAndClear(QCoro::Task<void> task)
    {
        try {
            co_await std::move(task);
        } catch (const std::exception& error) {
            _ctx.err() << error.what() << "\n";
        }
        // After the try block, so it is reached on success and after a caught exception alike.
        _running = false;
    }

    // Reads a key as the command line spells it and returns whether the model handled it.
    // "Ctrl+V+repeat" loses "+repeat" and becomes "Ctrl+V", then loses "Ctrl+" and becomes "V",
    // giving Key::V with control and repeat set. Names not known here are sent as Key::other, not
    // refused.
    Json key(const QString& text)
    {
        QString name = text;
        bool repeat = false;
        // The suffix has to go before the modifier is split off, or the name left over would be
        // "V+repeat" and match no key.
        for (const QString suffix : {QStringLiteral("+repeat"), QStringLiteral(":repeat")}) {
            if (name.endsWith(suffix)) {
                repeat = true;
                name.chop(suffix.size());
            }
        }
        bool control = false;
        if (name.startsWith(QLatin1String("Ctrl+")) || name.startsWith(QLatin1String("Cmd+"))) {
            control = true;
            name = name.section(QLatin1Char('+'), 1);
        }
        using Key = WebDavBrowseModel::Key;
        const Key key = name == QLatin1String("Delete")      ? Key::Delete
                        : name == QLatin1String("F8")        ? Key::F8
                        : name == QLatin1String("Backspace") ? Key::Backspace
                        : name == QLatin1String("V")         ? Key::V
                                                             : Key::other;
        // onKey() returns a bool and not a task, so there is no driven task for run() to wait on;
        // it waits for loading and running transfers instead.
        _running = false;
        const bool handled = _model.onKey(key, control, repeat);
        return handled;
    }

    // Menu items as command words in menu order, which does not depend on the language of the
    // labels.
    static Json values(const QList<RemoteMenuItem>& items)
    {
        Json out = Json::array();
        for (const RemoteMenuItem& item : items)
            out.push_back(WebDavBrowseModel::commandWord(item.command).toStdString());
        return out;
    }

    // The platform's call log grows over the whole run, so the count seen so far tells new calls
    // from old ones. If it held two calls and now holds four, both new ones are counted but only
    // the last is reported. It replaces anything recorded in "opened" before.
    void noteSystemOpen()
    {
        const auto calls = _platform.callsOf(QStringLiteral("openUrl"));
        if (calls.size() > _systemOpens) {
            _systemOpens = int(calls.size());
            const QUrl url = calls.last().value(0).toUrl();
            _opener.opened = Json{{"kind", "system"}, {"path", url.toLocalFile().toStdString()}};
        }
    }

    // --- transfers: paste, drop, upload, link, note, select, save, share -----

    void watchTransfers()
    {
        // Installed by the constructor, before the first load. Requests are kept in the order the
        // client reports them, with fully encoded URLs.
        _model.client().setRequestObserver([this](const QByteArray& method, const QUrl& url) {
            _requests.push_back(
                Json{{"method", method.toStdString()}, {"url", url.toString(QUrl::FullyEncoded).toStdString()}});
        });
        // Only the last snack of an action survives; an earlier one is overwritten.
        QObject::connect(&_model, &WebDavBrowseModel::snack, &_model, [this](const QString& text) { _snack = text; });
        QObject::connect(&_transfers, &WebDavBrowseTransfers::shared, &_model, [this](const QStringList& files) {
            // Becoming an array marks that sharing happened, even with no files; without the
            // signal it stays null.
            _shared = Json::array();
            for (const QString& file : files)
                _shared.push_back(file.toStdString());
        });
    }

    // "requests" starts as an empty array, while "snack" and "shared" start as null, so a line
    // tells nothing requested from nothing shown.
    void startTransferLine()
    {
        _snack.reset();
        _requests = Json::array();
        _shared = Json();
    }

    void transferFields(Json& line) const
    {
        line["snack"] = _snack ? snackKey(_texts, *_snack) : Json();
        line["requests"] = _requests;
        line["shared"] = _shared;
    }

    // The same wait as settle(), but for transfers, which the model's loading flag does not cover.
    // It has its own deadline: an action that keeps loading can use up the minute in drive(), in
    // run()'s settle() and here, about three minutes in all.
    void settleTransfers()
    {
        const QDeadlineTimer deadline(60'000);
        while ((_transfers.running() > 0 || _model.state().loading) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // The words after I up to the next action word.
    static QStringList wordsAfter(const QStringList& actions, int& i)
    {
        // Leaves the index on the last word taken, so the caller's loop goes on with the next
        // action. For "select a b save --downloads" it returns a and b and stops before save. An
        // entry named like an action word therefore ends the list; actions that read a single
        // value with next() do take such a name.
        QStringList words;
        while (i + 1 < actions.size() && !kActions.contains(actions[i + 1]))
            words.append(actions[++i]);
        return words;
    }

    // Applies the options from left to right. Without any, the clipboard keeps what an earlier
    // paste action put there.
    void setClipboard(const QStringList& words)
    {
        for (int k = 0; k < words.size(); ++k) {
            const QString& word = words[k];
            const auto value = [&]() {
                if (k + 1 >= words.size())
                    throw UsageError(QStringLiteral("paste %1 needs a value").arg(word).toStdString());
                return words[++k];
            };
            if (word == QLatin1String("--clipboard-empty")) {
                _platform.setClipboardText(QString());
            } else if (word == QLatin1String("--clipboard-text")) {
                _platform.setClipboardText(value());
            } else if (word == QLatin1String("--clipboard-files")) {
                QList<QUrl> urls;
                // Paths are split at commas and empty parts dropped, so "a.txt,,b.txt" gives two
                // files. Relative ones are resolved against the working directory, as a file URL
                // needs an absolute path.
                for (const QString& path : value().split(QLatin1Char(','), Qt::SkipEmptyParts))
                    urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
                _platform.setClipboardUrls(urls);
            } else {
                throw UsageError(QStringLiteral("paste takes no %1").arg(word).toStdString());
            }
        }
    }

    // Runs ACTION when it is one of the transfers; false otherwise.
    bool transferAction(const QString& action, const QStringList& actions, int& i)
    {
        // Moves the caller's index through the reference i. When the action is not one of these, i
        // is untouched and run() goes on with its remaining branches.
        const auto next = [&]() {
            if (i + 1 >= actions.size())
                throw UsageError(QStringLiteral("%1 needs a value").arg(action).toStdString());
            return actions[++i];
        };
        if (action == QLatin1String("select")) {
            for (const QString& name : wordsAfter(actions, i)) {
                const int index = indexOf(name);
                // The model only offers a toggle, so an entry already selected is skipped;
                // otherwise naming it twice would unselect it again.
                if (!_model.state().selected.contains(_model.entries()[index].href))
                    _model.toggleSelect(index);
            }
        } else if (action == QLatin1String("paste")) {
            setClipboard(wordsAfter(actions, i));
            // drive() takes a task without a result, so discardCount() wraps the paste and drops
            // its number.
            drive(discardCount(_transfers.pasteFromClipboard()));
        } else if (action == QLatin1String("drop")) {
            QStringList paths;
            for (const QString& path : wordsAfter(actions, i))
                paths.append(QFileInfo(path).absoluteFilePath());
            drive(_transfers.onDropFiles(paths));
        } else if (action == QLatin1String("upload")) {
            // Cleared so that a second upload does not send the files of the first again.
            _platform.pickedFiles.clear();
            for (const QString& path : wordsAfter(actions, i))
                _platform.pickedFiles.append(QFileInfo(path).absoluteFilePath());
            drive(_transfers.uploadFiles());
        } else if (action == QLatin1String("link")) {
            _pages.url = next();
            drive(_transfers.createUrlLink());
        } else if (action == QLatin1String("note")) {
            const QString name = next();
            _pages.note = TextNote{name, next()};
            drive(_transfers.createTextNote());
        } else if (action == QLatin1String("save")) {
            // Sets both answers before the save starts: the choice for the destination sheet and,
            // for --dest, the folder the platform's picker returns. Any other word is refused
            // before anything is saved.
            const QString where = next();
            if (where == QLatin1String("--downloads")) {
                _transferDialogs.destination = SaveDestinationChoice::downloads;
            } else if (where == QLatin1String("--dest")) {
                _transferDialogs.destination = SaveDestinationChoice::otherFolder;
                _platform.pickedFolder = next();
            } else {
                throw UsageError("save needs --dest DIR or --downloads");
            }
            drive(_transfers.saveSelected());
        } else if (action == QLatin1String("share")) {
            drive(_transfers.shareSelected());
        } else {
            return false;
        }
        return true;
    }

    static QCoro::Task<void> discardCount(QCoro::Task<int> task) { co_await std::move(task); }

    DevtoolContext& _ctx;
    // A reference to the caller's options, read during the whole run.
    const Options& _options;
    HttpClient _http;
    Executors _executors;
    test::RecordingPlatform _platform;
    RecordingOpener _opener;
    test::RecordingWebDavBrowseQuestions _dialogs;
    // Must stay below the five members passed to it in the constructor, so that they are built
    // before it and destroyed after it.
    WebDavBrowseModel _model;
    AppLocalizations _texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
    SystemClock _clock;
    ClipboardPasteQueue _pastes;
    PlatformClipboardAccess _clipboard{_platform};
    ScriptedPages _pages;
    ScriptedTransferDialogs _transferDialogs;
    // Built from default initialisers, so it has to come after _model and every other member named
    // in its Deps.
    WebDavBrowseTransfers _transfers{
        WebDavBrowseTransfers::Deps{.model = _model,
                                    .platform = _platform,
                                    .clipboard = _clipboard,
                                    .pages = _pages,
                                    .dialogs = _transferDialogs,
                                    .pastes = _pastes,
                                    .clock = _clock,
                                    .texts = _texts,
                                    .temp = _options.temp.isEmpty() ? QDir::tempPath() : _options.temp}};
    // Unset until the model shows a snack during the current action; turned into a key only when
    // the line is written.
    std::optional<QString> _snack;
    Json _requests = Json::array();
    Json _shared;
    // True while a task started by drive() is unfinished; settle() watches it by reference.
    bool _running = false;
    // How many openUrl calls have been reported so far; kept across actions, unlike the fields
    // above.
    int _systemOpens = 0;
};

int webdavBrowse(DevtoolContext& ctx, const QStringList& words)
{
    // Declared before the driver, so it is destroyed after it, as the driver's reference requires.
    const Options options = parse(words);
    Driver driver(ctx, options);
    return driver.run();
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, webdavBrowse);

} // namespace orbvane::devtool::webdav_browse_command
