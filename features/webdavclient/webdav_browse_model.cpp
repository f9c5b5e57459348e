/*
 * Holds the state of one remote browsing session and publishes it as a whole view after each
 * change. The view hands back row indexes, which are checked against _entries and turned into
 * entries or hrefs. load() fills that list from the folder at the end of _stack; walking in or
 * back changes the stack first and then loads. Delete, move, new folder and size go to
 * WebDavBrowseOperations, while paste, save, share, upload and drop leave as operationRequested.
 * The model can be destroyed while a request is awaited, so code that touches it after an await
 * checks a QPointer first.
 */
#include "features/webdavclient/webdav_browse_model.h"

#include "core/diagnostics/error_reporter.h"
#include "core/files/file_kinds.h"
#include "core/util/hidden_characters.h"
#include "core/webdav/webdav_dav_client.h"
#include "core/webdav/webdav_exception.h"
#include "core/webdavclient/webdav_download_folder.h"
#include "features/screens/platform.h"
#include "features/webdavclient/remote_folder_picker_model.h"
#include "features/webdavclient/remote_size_model.h"
#include "features/webdavclient/webdav_browse_operations.h"

#include <QPointer>
#include <QUrl>

namespace orbvane {
namespace {

// galleryItems() filters with this same test, so a listed file that openFile() sends to the
// gallery is also found among the gallery's items.
bool opensInGallery(const QString& name)
{
    return isVideoName(name) || isImageName(name) || isTextName(name) || isHtmlDocName(name);
}

QString failureText(const std::exception& error)
{
    if (const auto* dav = dynamic_cast<const WebDavException*>(&error))
        return dav->message();
    return QString::fromUtf8(error.what());
}

} // namespace

// Applying it twice changes nothing: "/a" and "/a/" both become "/a/". The folder stack and the
// URL comparisons in the operations rely on that one form.
QString WebDavBrowseModel::folderUrl(QString url)
{
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}

// Static, with the pointer passed by value, so the coroutine keeps its own QPointer and can start
// and finish whether or not the browser still exists.
QCoro::Task<bool> WebDavBrowseModel::deleteGalleryItem(QPointer<WebDavBrowseModel> self, RemoteGalleryItem item)
{
    if (!self)
        co_return false;
    try {
        auto removing = self->_client->remove(QUrl(item.url));
        co_await std::move(removing);
        if (self) {
            auto reloading = self->load();
            co_await std::move(reloading);
        }
        // True means the server removed the item, even if the model has gone by now. A reload that
        // fails is shown as the view's error and does not change this answer.
        co_return true;
    } catch (const std::exception&) {
        co_return false;
    }
}

// _deps and _connection are declared before _client and _stack, so those two are built from the
// stored members after the arguments have been moved from. This publishes the title and the root
// in the loading state; no folder is listed until load() is called.
WebDavBrowseModel::WebDavBrowseModel(Deps deps, WebDavConnection connection, QObject* parent)
    : ValueNotifier(WebDavBrowseView{}, parent), _deps(std::move(deps)), _connection(std::move(connection)),
      _client(
          std::make_unique<WebDavDavClient>(_deps.http, _deps.executors, _connection.username, _connection.password)),
      _stack{folderUrl(_connection.connectUrl())}
{
    _operations = std::make_unique<WebDavBrowseOperations>(*this, _deps.dialogs);
    publishView();
}

WebDavBrowseModel::~WebDavBrowseModel()
{
    // The operations go first: flows cut by the close find them gone.
    _operations.reset();
    _client->close();
}

// Units step by 1024, with one decimal from KB up: 1023 gives "1023 B", 1536 gives 1536 / 1024 =
// "1.5 KB", and 1048576 gives "1.0 MB".
QString WebDavBrowseModel::fmtSize(qint64 bytes)
{
    constexpr qint64 kKb = 1024;
    constexpr qint64 kMb = kKb * 1024;
    constexpr qint64 kGb = kMb * 1024;
    if (bytes < kKb)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < kMb)
        return QStringLiteral("%1 KB").arg(double(bytes) / kKb, 0, 'f', 1);
    if (bytes >= kGb)
        return QStringLiteral("%1 GB").arg(double(bytes) / kGb, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / kMb, 0, 'f', 1);
}

RemoteRowIcon WebDavBrowseModel::iconFor(const WebDavEntry& entry)
{
    // Tested before the name, so that a folder called "trip.jpg" gets the folder icon and not the
    // image one.
    if (entry.isDir)
        return RemoteRowIcon::folder;
    if (isImageName(entry.name))
        return RemoteRowIcon::image;
    if (isVideoName(entry.name))
        return RemoteRowIcon::video;
    if (isPdfName(entry.name))
        return RemoteRowIcon::pdf;
    return RemoteRowIcon::file;
}

// The first match wins. Names can repeat, since load() strips hidden characters from them; the
// href is what identifies an entry.
std::optional<int> WebDavBrowseModel::indexOf(const QString& name) const
{
    for (int i = 0; i < _entries.size(); ++i) {
        if (_entries[i].name == name)
            return i;
    }
    return std::nullopt;
}

// Builds the view afresh from the members, so a method that changes one of them has to call this
// before the change can be seen. Methods that change several call it once, at the end.
void WebDavBrowseModel::publishView()
{
    WebDavBrowseView view;
    view.title = _connection.displayName();
    view.stack = _stack;
    for (const WebDavEntry& entry : _entries) {
        // This asks whether the server gave a size, not whether it is above zero: an empty file
        // shows "0 B", a file of unknown size shows nothing.
        const bool sized = !entry.isDir && entry.size;
        view.rows.append(WebDavBrowseRow{entry.name, entry.href, entry.isDir, sized ? fmtSize(*entry.size) : QString(),
                                         iconFor(entry)});
    }
    view.loading = _loading;
    view.error = _error;
    view.busy = _busy;
    view.selecting = _selecting;
    view.selected = _selected;
    view.bandStart = _bandStart;
    view.bandEnd = _bandEnd;
    view.selectionTitle = QString::number(_selected.size());
    // Save and delete need a selection and no running transfer; share also needs at least one file
    // in it, so a selection of folders alone cannot be shared.
    const bool actionable = !_busy && !_selected.isEmpty();
    view.canSave = actionable;
    view.canDelete = actionable;
    view.canShare = actionable && selectionHasFile();
    publish(view);
}

void WebDavBrowseModel::setBusy(bool busy)
{
    _busy = busy;
    publishView();
}

// --- listing and navigation --------------------------------------------------------

QCoro::Task<void> WebDavBrowseModel::load()
{
    QPointer<WebDavBrowseModel> self(this);
    // Each call takes a new number, and an answer is used only if its number is still the latest.
    // If load 1 is waiting when load 2 starts, the late answer of load 1 is dropped, whether it is
    // a listing or an error, and cannot replace the newer folder's rows.
    const quint64 generation = ++_loadGeneration;
    _loading = true;
    _error.reset();
    publishView();
    const QUrl url(current());
    try {
        auto listing = _client->list(url);
        QList<WebDavEntry> entries = co_await std::move(listing);
        if (!self || generation != _loadGeneration)
            co_return;
        // Names are shown, matched and saved from here on: a direction
        // override in one would show "x\u202Efdp.exe" as "xexe.pdf".
        for (WebDavEntry& entry : entries)
            entry.name = withoutHiddenCharacters(entry.name);
        // Only the names were changed above. The hrefs stay as the server sent them, so requests
        // and the selection still match.
        _entries = std::move(entries);
        _loading = false;
    } catch (const std::exception& error) {
        if (!self || generation != _loadGeneration)
            co_return;
        // The rows are cleared along with setting the error: after a failed openDir() they would
        // still be those of the folder left behind.
        _error = failureText(error);
        _loading = false;
        _entries.clear();
    }
    publishView();
}

void WebDavBrowseModel::openDir(const WebDavEntry& entry)
{
    clearSelection();
    // Has to come before load(), which reads the folder from the end of the stack as soon as it is
    // called.
    _stack.append(folderUrl(entry.href));
    ErrorReporter::runDetached(load());
}

bool WebDavBrowseModel::goUp()
{
    // The root is never removed, so the stack is never empty and current() and rootUrl() can read
    // its ends without a check.
    if (_stack.size() <= 1)
        return false;
    clearSelection();
    _stack.removeLast();
    ErrorReporter::runDetached(load());
    return true;
}

// One step for each call. With a selection in a folder just below the root, the first call clears
// the selection, the second goes up to the root, and the third returns true.
bool WebDavBrowseModel::requestClose()
{
    if (_selecting) {
        clearSelection();
        return false;
    }
    return !goUp();
}

// --- opening -------------------------------------------------------------------------

QCoro::Task<void> WebDavBrowseModel::tap(int index, bool control)
{
    if (index < 0 || index >= _entries.size())
        co_return;
    // A copy, because a reload during the awaits below can replace _entries and leave a reference
    // dangling.
    const WebDavEntry entry = _entries[index];
    // Checked before the busy flag, so rows can still be selected or unselected while a transfer
    // runs.
    if (_selecting) {
        toggleSelect(index);
        co_return;
    }
    if (_busy)
        co_return;
    if (control && !entry.isDir) {
        auto opening = downloadAndOpen(entry);
        co_await std::move(opening);
    } else if (entry.isDir) {
        openDir(entry);
    } else {
        auto opening = openFile(entry);
        co_await std::move(opening);
    }
}

QCoro::Task<void> WebDavBrowseModel::openFile(WebDavEntry entry)
{
    if (opensInGallery(entry.name)) {
        openGallery(entry);
    } else if (isPdfName(entry.name)) {
        auto opening = openPdf(entry);
        co_await std::move(opening);
    } else if (isAudioFile(entry.name)) {
        auto opening = openAudio(entry);
        co_await std::move(opening);
    } else {
        auto opening = downloadAndOpen(entry);
        co_await std::move(opening);
    }
}

// Lists the gallery files of the folder in listing order. With a folder, "a.jpg", "b.zip" and
// "c.mp4", opening "c.mp4" gives the two items "a.jpg" and "c.mp4" and a start of 1. If ENTRY is
// not among them, the start is 0.
QList<RemoteGalleryItem> WebDavBrowseModel::galleryItems(const WebDavEntry& entry, int* start) const
{
    QList<RemoteGalleryItem> items;
    int found = 0;
    for (const WebDavEntry& candidate : _entries) {
        if (candidate.isDir || !opensInGallery(candidate.name))
            continue;
        if (candidate.href == entry.href)
            found = int(items.size());
        // The flags are filled by position: video, text, HTML, SVG. They must keep the order of
        // the struct's fields.
        items.append(RemoteGalleryItem{candidate.href, candidate.name, isVideoName(candidate.name),
                                       isTextName(candidate.name), isHtmlDocName(candidate.name),
                                       isSvgName(candidate.name)});
    }
    if (start)
        *start = found;
    return items;
}

void WebDavBrowseModel::openGallery(const WebDavEntry& entry)
{
    int start = 0;
    QList<RemoteGalleryItem> items = galleryItems(entry, &start);
    QPointer<WebDavBrowseModel> self(this);
    // The callback holds a QPointer and not a bare this, since the gallery may call it after the
    // browser has closed.
    RemoteFileOpener::DeleteItem onDelete = [self](RemoteGalleryItem item) { return deleteGalleryItem(self, item); };
    _deps.opener.openGallery(std::move(items), start, _client->authHeaders(), std::move(onDelete));
}

QCoro::Task<void> WebDavBrowseModel::openPdf(WebDavEntry entry)
{
    QPointer<WebDavBrowseModel> self(this);
    auto downloading = download(entry);
    const auto path = co_await std::move(downloading);
    // No message is needed here, as download() has already shown one for a failure. The same holds
    // in openAudio() and downloadAndOpen().
    if (!path || !self)
        co_return;
    auto opening = _deps.opener.openPdf(*path, entry.name);
    co_await std::move(opening);
}

QCoro::Task<void> WebDavBrowseModel::openAudio(WebDavEntry entry)
{
    QPointer<WebDavBrowseModel> self(this);
    auto downloading = download(entry);
    const auto path = co_await std::move(downloading);
    if (!path || !self)
        co_return;
    auto opening = _deps.opener.openAudio(*path, entry.name);
    co_await std::move(opening);
}

QCoro::Task<void> WebDavBrowseModel::downloadAndOpen(WebDavEntry entry)
{
    QPointer<WebDavBrowseModel> self(this);
    auto downloading = download(entry);
    const auto path = co_await std::move(downloading);
    if (!path || !self)
        co_return;
    if (!_deps.platform.openUrl(QUrl::fromLocalFile(*path)))
        emit snack(_deps.texts.wcDownloadFailed());
}

// Sets busy for the length of the transfer and clears it on each way out, unless the model has
// gone. The path is returned even then, so callers must check their own pointer before using the
// model.
QCoro::Task<std::optional<QString>> WebDavBrowseModel::download(WebDavEntry entry)
{
    QPointer<WebDavBrowseModel> self(this);
    setBusy(true);
    const auto path = WebDavDownloadFolder(_deps.temp).pathFor(entry.name);
    if (!path) {
        setBusy(false);
        emit snack(_deps.texts.wcDownloadFailed());
        co_return std::nullopt;
    }
    try {
        auto downloading = _client->download(QUrl(entry.href), *path, std::nullopt, entry.size);
        co_await std::move(downloading);
        // Runs only once the whole transfer has succeeded and before the path is handed to a
        // caller.
        WebDavDownloadFolder::settle(*path);
        if (self)
            setBusy(false);
        co_return *path;
    } catch (const std::exception& error) {
        if (self) {
            setBusy(false);
            const auto* dav = dynamic_cast<const WebDavException*>(&error);
            emit snack(dav ? dav->message() : _deps.texts.wcDownloadFailed());
        }
    }
    co_return std::nullopt;
}

bool WebDavBrowseModel::canDragOut(int index) const
{
    return index >= 0 && index < _entries.size() && !_entries[index].isDir && !_selecting;
}

// --- selection -------------------------------------------------------------------------

void WebDavBrowseModel::startSelection(int index)
{
    if (index < 0 || index >= _entries.size())
        return;
    // Adds to what is already selected; nothing is cleared first.
    _selecting = true;
    _selected.insert(_entries[index].href);
    publishView();
}

void WebDavBrowseModel::toggleSelect(int index)
{
    if (index < 0 || index >= _entries.size())
        return;
    const QString& href = _entries[index].href;
    // remove() returns false when the href was not selected, and then it is added. Taking out the
    // last one also ends selection mode, just below.
    if (!_selected.remove(href))
        _selected.insert(href);
    _selecting = !_selected.isEmpty();
    publishView();
}

void WebDavBrowseModel::clearSelection()
{
    // Both parts are needed: a band that covers no rows yet is in selection mode with nothing
    // selected. With neither set, no view is published.
    if (_selected.isEmpty() && !_selecting)
        return;
    _selected.clear();
    _selecting = false;
    publishView();
}

bool WebDavBrowseModel::selectionHasFile() const
{
    return std::any_of(_entries.begin(), _entries.end(),
                       [this](const WebDavEntry& entry) { return !entry.isDir && _selected.contains(entry.href); });
}

// The result follows the listing's order, not the order of selecting. Selected hrefs that the
// current listing no longer holds are left out.
QList<WebDavEntry> WebDavBrowseModel::selectedEntries() const
{
    QList<WebDavEntry> chosen;
    for (const WebDavEntry& entry : _entries) {
        if (_selected.contains(entry.href))
            chosen.append(entry);
    }
    return chosen;
}

bool WebDavBrowseModel::onKey(Key key, bool control, bool repeat)
{
    if (repeat)
        return false;
    // The entries are copied out at the key press, so later changes to the selection do not alter
    // what is asked about and deleted. With nothing selected the key is reported as not handled.
    if ((key == Key::Delete || key == Key::F8) && !_selected.isEmpty()) {
        ErrorReporter::runDetached(deleteEntries(selectedEntries()));
        return true;
    }
    if (control && key == Key::V) {
        emit operationRequested(QStringLiteral("paste"), {}, {});
        return true;
    }
    return false;
}

// --- band -------------------------------------------------------------------------------

void WebDavBrowseModel::bandStart(const QPoint& global, std::optional<int> index)
{
    if (index)
        return;
    _bandStart = global;
    _bandEnd = global;
    // A new band replaces the old selection. Selection mode starts at once, before any row is
    // covered.
    _selected.clear();
    _selecting = true;
    publishView();
}

void WebDavBrowseModel::bandUpdate(const QPoint& global, const QList<int>& covered)
{
    if (!_bandStart)
        return;
    _bandEnd = global;
    // Built anew from the covered rows on each move, so a row the band has left is no longer
    // selected.
    _selected.clear();
    for (const int index : covered) {
        if (index >= 0 && index < _entries.size())
            _selected.insert(_entries[index].href);
    }
    publishView();
}

void WebDavBrowseModel::bandEnd()
{
    if (!_bandStart)
        return;
    _bandStart.reset();
    _bandEnd.reset();
    // A plain click on empty space comes through here as a band that covered nothing: bandStart()
    // dropped the selection, and this leaves selection mode.
    if (_selected.isEmpty())
        _selecting = false;
    publishView();
}

// --- menus -------------------------------------------------------------------------------

// One row per command: its id, its word, its label, and what it runs on an
// entry and on the empty area (none where that menu does not hold it).
struct WebDavBrowseModel::CommandRow {
    using OnEntry = QCoro::Task<void> (*)(WebDavBrowseModel& model, WebDavEntry entry);
    using OnEmptyArea = QCoro::Task<void> (*)(WebDavBrowseModel& model);
    RemoteCommand id;
    QLatin1String word;
    QString (AppLocalizations::*text)() const;
    OnEntry onEntry = nullptr;
    OnEmptyArea onEmptyArea = nullptr;
};

namespace {

// A finished task for commands that do their work at once, since each handler has to return one.
QCoro::Task<void> remoteCommandDone()
{
    co_return;
}

} // namespace

// The table behind both menus and the command words. It is built once and never changed, so
// pointers to its rows stay valid. The handlers are plain function pointers, so their lambdas
// cannot capture and get the model as an argument.
const QList<WebDavBrowseModel::CommandRow>& WebDavBrowseModel::commandRows()
{
    using M = WebDavBrowseModel;
    using L = AppLocalizations;
    using C = RemoteCommand;
    using E = WebDavEntry;
    static const QList<CommandRow> rows{
        {C::openInSystem, QLatin1String("sysopen"), &L::fbOpenInSystem, [](M& m, E e) { return m.downloadAndOpen(e); }},
        {C::open, QLatin1String("open"), &L::fbOpen,
         [](M& m, E e) {
             if (!e.isDir)
                 return m.openFile(e);
             // openDir() starts the listing detached, so the task returned here is done before the
             // new folder's rows arrive.
             m.openDir(e);
             return remoteCommandDone();
         }},
        {C::size, QLatin1String("size"), &L::fbShowSize, [](M& m, E e) { return m._operations->showRemoteSize(e); }},
        {C::move, QLatin1String("move"), &L::fbMoveTo, [](M& m, E e) { return m._operations->moveEntry(e); }},
        {C::remove, QLatin1String("delete"), &L::wcDelete, [](M& m, E e) { return m.deleteEntries({e}); }},
        {C::paste, QLatin1String("paste"), &L::fbPaste, nullptr,
         [](M& m) {
             emit m.operationRequested(QStringLiteral("paste"), {}, {});
             return remoteCommandDone();
         }},
        {C::newFolder, QLatin1String("newfolder"), &L::fbNewFolder, nullptr,
         [](M& m) { return m._operations->newFolder(); }},
    };
    return rows;
}

const WebDavBrowseModel::CommandRow* WebDavBrowseModel::commandRow(RemoteCommand command)
{
    for (const CommandRow& row : commandRows()) {
        if (row.id == command)
            return &row;
    }
    return nullptr;
}

QString WebDavBrowseModel::commandWord(RemoteCommand command)
{
    const CommandRow* row = commandRow(command);
    return row ? QString(row->word) : QString();
}

std::optional<RemoteCommand> WebDavBrowseModel::commandNamed(QStringView word)
{
    for (const CommandRow& row : commandRows()) {
        if (word == row.word)
            return row.id;
    }
    return std::nullopt;
}

RemoteMenuItem WebDavBrowseModel::menuItem(RemoteCommand command) const
{
    // COMMAND must have a row in commandRows(), because the pointer is used without a check. A new
    // command needs its row there before a menu can show it.
    return {command, (_deps.texts.*(commandRow(command)->text))()};
}

QList<RemoteMenuItem> WebDavBrowseModel::entryMenu(int index) const
{
    using C = RemoteCommand;
    QList<RemoteMenuItem> items;
    if (index < 0 || index >= _entries.size())
        return items;
    // Opening in the system means downloading one file first, so folders do not get this item: a
    // file's menu has five items, a folder's four.
    if (!_entries[index].isDir)
        items.append(menuItem(C::openInSystem));
    for (const C command : {C::open, C::size, C::move, C::remove})
        items.append(menuItem(command));
    return items;
}

QList<RemoteMenuItem> WebDavBrowseModel::emptyAreaMenu() const
{
    return {menuItem(RemoteCommand::paste), menuItem(RemoteCommand::newFolder)};
}

QCoro::Task<void> WebDavBrowseModel::runEntryMenu(int index, RemoteCommand command)
{
    const CommandRow* row = commandRow(command);
    // The index is resolved when the command runs, not when the menu was built. The handler then
    // takes the entry by value, so a reload while it runs does not affect it.
    if (index < 0 || index >= _entries.size() || !row || !row->onEntry)
        co_return;
    auto running = row->onEntry(*this, _entries[index]);
    co_await std::move(running);
}

QCoro::Task<void> WebDavBrowseModel::runEmptyAreaMenu(RemoteCommand command)
{
    const CommandRow* row = commandRow(command);
    // Commands that belong only to an entry have no handler here and end quietly.
    if (!row || !row->onEmptyArea)
        co_return;
    auto running = row->onEmptyArea(*this);
    co_await std::move(running);
}

// --- operations ----------------------------------------------------------------------------

QCoro::Task<void> WebDavBrowseModel::deleteEntries(QList<WebDavEntry> entries)
{
    return _operations->deleteEntries(std::move(entries));
}

void WebDavBrowseModel::onDropFiles(const QStringList& paths)
{
    if (!paths.isEmpty())
        emit operationRequested(QStringLiteral("drop"), {}, paths);
}

void WebDavBrowseModel::requestUpload()
{
    emit operationRequested(QStringLiteral("upload"), {}, {});
}

void WebDavBrowseModel::requestSave()
{
    // The same condition as canSave in the view, tested again because this can be called without
    // going through the button.
    if (!_busy && !_selected.isEmpty())
        emit operationRequested(QStringLiteral("save"), selectedEntries(), {});
}

void WebDavBrowseModel::requestShare()
{
    // One file is enough to go on, but the whole selection is sent, so the receiver can also get
    // folders.
    if (!_busy && selectionHasFile())
        emit operationRequested(QStringLiteral("share"), selectedEntries(), {});
}

} // namespace orbvane
