/*
 * Keeps the listing of one folder and publishes it as complete FolderBrowserView snapshots.
 * Navigation sets _currentPath and starts reload(), which reads the folder on the I/O executor,
 * passes the result to applyListing() and then has measureListing() fill in counts and sizes.
 * applyListing() also arms the folder's watch and poll, and both lead back to a silent reload.
 * State can change during each await, so coroutines check a QPointer to learn whether the model
 * still exists, and _reloadGeneration to learn whether a newer reload has begun.
 */
#include "features/filebrowser/folder_browser_model.h"

#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_services.h"
#include "core/concurrency/executors.h"
#include "core/diagnostics/error_reporter.h"
#include "core/files/file_trash.h"
#include "core/files/folder_listing.h"
#include "core/files/folder_names.h"
#include "core/files/folder_operations.h"
#include "core/fileserver/file_server_controller.h"
#include "core/relay/fd_exhaustion.h"
#include "core/storage/preference_store.h"
#include "core/util/timer_source.h"
#include "core/vpn/flag_notifier.h"
#include "features/filebrowser/folder_browser_questions.h"
#include "features/fileserver/account_sync_actions.h"
#include "features/shell/app_back_handler_slot.h"
#include "features/shell/reset_tick_notifier.h"
#include "features/widgets/browser_item_rects.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QUrl>

#include <QCoroFuture>

namespace orbvane {
namespace {

// The modification times of the picture files among ENTRIES.
QHash<QString, QDateTime> pictureTimes(const QList<FolderEntry>& entries)
{
    QHash<QString, QDateTime> times;
    for (const FolderEntry& entry : entries) {
        const QString name = entry.name();
        if (entry.isFile() && (isBrowserImageName(name) || isPdfName(name)))
            times.insert(entry.path, QFileInfo(entry.path).lastModified());
    }
    return times;
}

} // namespace

// The app's Back handler while this model is shown; it answers false once
// the model is gone.
struct FolderBrowserModel::BackHandler {
    QPointer<FolderBrowserModel> model;
    bool operator()() const { return model && model->onBack(); }
};

QString folderOpenKindWord(FolderOpenRequest::Kind kind)
{
    switch (kind) {
    case FolderOpenRequest::Kind::dir:
        return QStringLiteral("dir");
    case FolderOpenRequest::Kind::archive:
        return QStringLiteral("archive");
    case FolderOpenRequest::Kind::audio:
        return QStringLiteral("audio");
    case FolderOpenRequest::Kind::video:
        return QStringLiteral("video");
    case FolderOpenRequest::Kind::pager:
        return QStringLiteral("pager");
    case FolderOpenRequest::Kind::system:
        return QStringLiteral("system");
    case FolderOpenRequest::Kind::none:
        break;
    }
    return QStringLiteral("none");
}

FolderBrowserModel::FolderBrowserModel(const FolderBrowserModelDeps& deps, AppLocalizations texts,
                                       FolderBrowserQuestions& questions, QObject* parent)
    : ValueNotifier(FolderBrowserView(), parent), _deps(deps), _texts(std::move(texts)), _questions(&questions)
{
    // The change handlers compare against these starting values, so they are set before the
    // connections are made.
    _lastSlotId = _deps.activeSlotId.state();
    _rootPath = controller().state().config.rootPath;
    _currentPath = _rootPath;
    _grid = _deps.preferences.getBool(kGridViewKey).value_or(true);
    _lastResetTick = _deps.resetTick.state();
    connect(&_deps.activeSlotId, &NotifierBase::changed, this, [this] {
        // Rebinding comes first because onSlotMaybeChanged() can publish a view, and its shared
        // marks are read from _boundController.
        bindController();
        onSlotMaybeChanged();
    });
    connect(&_deps.resetTick, &NotifierBase::changed, this, &FolderBrowserModel::onResetTick);
    connect(&_deps.showHiddenFiles, &NotifierBase::changed, this, [this] { ErrorReporter::runDetached(reload(true)); });
    bindController();
    publishView();
}

FolderBrowserModel::~FolderBrowserModel()
{
    setShown(false);
}

FileServerController& FolderBrowserModel::controller()
{
    return _deps.core.activeFileServerCtrl();
}

void FolderBrowserModel::bindController()
{
    // Follows the active slot's server. The old connection is cut so that a server no longer
    // active cannot trigger a publish, and the early return keeps a repeated call from connecting
    // twice.
    FileServerController* current = &controller();
    if (_boundController == current)
        return;
    disconnect(_controllerConnection);
    _boundController = current;
    _controllerConnection = connect(current, &NotifierBase::changed, this, [this] {
        onSlotMaybeChanged();
        publishView();
    });
}

QCoro::Task<void> FolderBrowserModel::init()
{
    auto taking = takeActiveRoot();
    if (co_await std::move(taking))
        co_await reload();
}

QCoro::Task<bool> FolderBrowserModel::takeActiveRoot()
{
    QPointer<FolderBrowserModel> self(this);
    _rootPath = controller().state().config.rootPath;
    if (_rootPath.isEmpty()) {
        FileServerController& ctrl = controller();
        auto ensuring = ctrl.ensureDefaultRoot();
        co_await std::move(ensuring);
        // The model may have been destroyed during the wait, so no member may be touched before
        // this check.
        if (!self)
            co_return false;
        // Asks controller() again instead of using ctrl, as the active slot may have changed
        // meanwhile.
        _rootPath = controller().state().config.rootPath;
    }
    _currentPath = _rootPath;
    co_return true;
}

void FolderBrowserModel::setShown(bool shown)
{
    if (_shown == shown)
        return;
    _shown = shown;
    AppBackHandlerSlot& slot = _deps.backHandler;
    if (shown) {
        slot.handler = BackHandler{this};
        armSyncKick();
        return;
    }
    _syncKick.reset();
    // Gives Back up only if the handler in the slot is still this model's; one that another screen
    // has installed since stays. BackHandler is a named type so that target() can find it here.
    if (const BackHandler* handler = slot.handler.target<BackHandler>(); handler && handler->model == this)
        slot.handler = nullptr;
}

void FolderBrowserModel::armSyncKick()
{
    _syncKick = _deps.timers.periodic(kSyncKickMs, [this] {
        if (_shown)
            kickAccountSync(_deps.core, _deps.activeSlotId, _deps.account, false);
    });
}

bool FolderBrowserModel::showHidden() const
{
    return _deps.showHiddenFiles.state();
}

bool FolderBrowserModel::atRoot() const
{
    return isAtRoot(_rootPath, _currentPath);
}

bool FolderBrowserModel::inTrash() const
{
    return isInTrash(_rootPath, _currentPath);
}

bool FolderBrowserModel::reachedFromInsideRoot(const QString& path) const
{
    return isInsideRoot(_rootPath, parentOfPath(path));
}

bool FolderBrowserModel::isShared(const FolderEntry& entry) const
{
    return entry.isDir() && _boundController && _boundController->shareForPath(entry.path).has_value();
}

void FolderBrowserModel::publishView()
{
    // Rows must keep the order and number of _entries: tap() and openEntry() take a row's index
    // straight into that list.
    FolderBrowserView view;
    view.rootPath = _rootPath;
    view.currentPath = _currentPath;
    view.atRoot = atRoot();
    view.inTrash = inTrash();
    view.title = view.atRoot ? _texts.helpFolderTitle() : nameOfPath(_currentPath);
    view.loading = _loading;
    view.grid = _grid;
    view.selectionMode = _selectionMode;
    view.selected = _selected;
    if (_bandStart && _bandEnd)
        view.band = spannedRect(*_bandStart, *_bandEnd);
    if (view.hasRoot() && view.atRoot)
        view.sections = {QStringLiteral("remote-access"), QStringLiteral("share-links")};
    if (view.inTrash)
        view.sections = {QStringLiteral("trash")};
    view.rows.reserve(_entries.size());
    for (const FolderEntry& entry : _entries) {
        FolderBrowserRow row;
        row.entry = entry;
        row.name = entry.name();
        row.icon = entry.isDir() ? FileIcon::file : fileIconOf(row.name);
        row.trashIcon = entry.isDir() && row.name == QStringLiteral("Корзина");
        row.shared = isShared(entry);
        row.pictureTile = entry.isFile() && (isBrowserImageName(row.name) || isPdfName(row.name));
        row.videoTile = entry.isFile() && isBrowserVideoName(row.name);
        row.subtitle = _subtitles.value(entry.path);
        if (row.pictureTile)
            row.modified = _modified.value(entry.path);
        view.rows.append(std::move(row));
    }
    publish(std::move(view));
}

// --- listing -------------------------------------------------------------------------

QCoro::Task<void> FolderBrowserModel::reload(bool silent, bool syncForce)
{
    QPointer<FolderBrowserModel> self(this);
    kickAccountSync(_deps.core, _deps.activeSlotId, _deps.account, syncForce);
    // A loud reload shows the loading state at once, with the previous rows still in the view
    // until applyListing() replaces them; a silent one changes nothing until the new listing is
    // there.
    if (!silent) {
        _loading = true;
        publishView();
    }
    // Taken before the first await, so later reloads get higher numbers. With 7 and 8 both under
    // way, the one holding 7 finds the counter at 8 and leaves without applying its listing.
    const quint64 generation = ++_reloadGeneration;
    const qsizetype previousCount = _entries.size();
    // Copies for the background task, which must not read members that the event loop may change
    // meanwhile.
    const QString path = _currentPath;
    const bool hidden = showHidden();
    QList<FolderEntry> entries;
    QHash<QString, QDateTime> modified;
    if (!path.isEmpty()) {
        auto future = _deps.core.executors().runIo([path, hidden] { return listFolder(path, hidden); });
        FolderListing listing = co_await future;
        if (!self)
            co_return;
        ErrorReporter& reporter = _deps.errorReporter;
        // Neither a missing folder nor a read error ends the reload: whatever entries came back
        // are still applied, which also ends the loading state.
        if (listing.missing) {
            reporter.note(QStringLiteral("Папка недоступна при перечитывании: ") + path, kPlace);
        } else if (listing.error && !_deps.core.fdExhaustion().noteIf(*listing.error, kPlace)) {
            reporter.note(QStringLiteral("Не удалось прочитать папку ") + path + QStringLiteral(": ") + *listing.error,
                          kPlace);
        }
        entries = std::move(listing.entries);
        // Pictures are read again when their file changed: the times come
        // with the listing, off the event loop.
        auto timing = _deps.core.executors().runIo([entries] { return pictureTimes(entries); });
        modified = co_await timing;
        if (!self)
            co_return;
        if (entries.isEmpty() && previousCount >= 1)
            reporter.note(QStringLiteral("Папка прочиталась ПУСТОЙ, а секунду назад в ней было ") +
                              QString::number(previousCount) + QStringLiteral(" записей: ") + path,
                          kPlace);
    }
    // Reloads may overlap (a manual one, the watch's, the poll's): only the
    // newest one's listing is shown, so an older, slower read never puts
    // back a listing that is already out of date.
    if (generation != _reloadGeneration)
        co_return;
    applyListing(std::move(entries), std::move(modified), silent);
    // Runs after the rows have been published, so slow counting delays only the subtitles.
    auto measuring = measureListing(generation);
    co_await std::move(measuring);
}

void FolderBrowserModel::applyListing(QList<FolderEntry> entries, QHash<QString, QDateTime> modified, bool silent)
{
    _subtitles.clear();
    _entries = std::move(entries);
    _modified = std::move(modified);
    _loading = false;
    // A silent reload comes unasked, so it keeps the selection and drops only paths that are gone:
    // with a, b and c selected and b deleted, a and c remain. Any other reload ends the selection.
    if (silent) {
        QSet<QString> listed;
        for (const FolderEntry& entry : _entries)
            listed.insert(entry.path);
        _selected.removeIf([&listed](const QString& path) { return !listed.contains(path); });
    } else {
        _selected.clear();
        _selectionMode = false;
        _paintValue.reset();
    }
    publishView();
    watchDir();
}

QString FolderBrowserModel::computeSignature(const QString& path) const
{
    return folderSignature(path, showHidden());
}

void FolderBrowserModel::watchDir()
{
    // Reloading the same folder leaves its watch and poll running; only a change of folder
    // replaces them.
    if (_watchedPath == _currentPath)
        return;
    _watcher.reset();
    _debounce.reset();
    _poll.reset();
    _watchedPath = _currentPath;
    const QFileInfo info(_currentPath);
    if (_currentPath.isEmpty() || !info.isDir())
        return;
    _watcher = std::make_unique<QFileSystemWatcher>();
    if (_watcher->addPath(_currentPath)) {
        connect(_watcher.get(), &QFileSystemWatcher::directoryChanged, this, [this] {
            // Each change replaces the pending timer, so a burst ends in one reload: changes at 0,
            // 100 and 300 ms lead to one at about 700 ms.
            _debounce = _deps.timers.oneShot(kDebounceMs, [this] { ErrorReporter::runDetached(reload(true)); });
        });
    }
    // Started even if addPath() failed, in which case the poll is what notices changes.
    startPolling(_currentPath);
}

void FolderBrowserModel::startPolling(const QString& path)
{
    // Taken before the timer starts, so that the first tick does not mistake an unchanged folder
    // for a changed one.
    _lastSignature = computeSignature(path);
    _poll = _deps.timers.periodic(kPollMs, [this, path] {
        // Ticks are skipped while a poll is still running, so slow reads do not pile up: a poll
        // that takes 7 s lets the ticks at 3 and 6 s pass.
        if (_pollBusy || _watchedPath != path)
            return;
        _pollBusy = true;
        ErrorReporter::runDetached(pollDir(path));
    });
}

// PATH is taken by value because the coroutine can outlive the timer callback that started it,
// whose own copy goes when _poll is replaced.
QCoro::Task<void> FolderBrowserModel::pollDir(QString path)
{
    QPointer<FolderBrowserModel> self(this);
    const bool hidden = showHidden();
    auto future = _deps.core.executors().runIo([path, hidden] { return folderSignature(path, hidden); });
    const QString signature = co_await future;
    if (!self)
        co_return;
    if (_watchedPath == path && signature != _lastSignature) {
        // Has to be stored here: for an unchanged folder watchDir() returns early and does not
        // refresh it, so later polls would find the same difference and reload again.
        _lastSignature = signature;
        co_await reload(true);
        if (!self)
            co_return;
    }
    _pollBusy = false;
}

QCoro::Task<void> FolderBrowserModel::measureListing(quint64 generation)
{
    QPointer<FolderBrowserModel> self(this);
    QList<FolderEntry> entries;
    for (const FolderEntry& entry : std::as_const(_entries)) {
        if (entry.isDir() || entry.isFile())
            entries.append(entry);
    }
    if (entries.isEmpty())
        co_return;
    auto future = _deps.core.executors().runIo([entries] {
        QHash<QString, std::optional<qint64>> measures;
        for (const FolderEntry& entry : entries)
            measures.insert(entry.path, measureEntry(entry));
        return measures;
    });
    const QHash<QString, std::optional<qint64>> measures = co_await future;
    if (!self || generation != _reloadGeneration)
        co_return;
    for (const FolderEntry& entry : entries) {
        // The test is on the optional, not on the number: an empty folder's 0 is shown, while an
        // entry that could not be measured keeps an empty subtitle.
        if (const std::optional<qint64> measure = measures.value(entry.path))
            _subtitles.insert(entry.path, entry.isDir() ? _texts.fbItems(*measure) : formatSize(*measure));
    }
    publishView();
}

// --- navigation -----------------------------------------------------------------------

void FolderBrowserModel::openDir(const QString& path)
{
    _currentPath = path;
    publishView();
    ErrorReporter::runDetached(reload());
}

void FolderBrowserModel::goUp()
{
    if (atRoot())
        return;
    _currentPath = parentOfPath(_currentPath);
    publishView();
    ErrorReporter::runDetached(reload());
}

bool FolderBrowserModel::onBack()
{
    // One press undoes one thing: first the selection, then one folder level. At the root the
    // answer is false, which leaves the press to the caller.
    if (_selectionMode) {
        clearSelection();
        return true;
    }
    if (atRoot())
        return false;
    goUp();
    return true;
}

void FolderBrowserModel::clearSelection()
{
    _selected.clear();
    _selectionMode = false;
    _paintValue.reset();
    publishView();
}

void FolderBrowserModel::toggleSelect(const QString& path)
{
    // removeOne() reports whether the path was there, so a second tap deselects it. Losing the
    // last path ends selection mode, and the next tap opens entries again.
    if (!_selected.removeOne(path))
        _selected.append(path);
    if (_selected.isEmpty())
        _selectionMode = false;
    publishView();
}

void FolderBrowserModel::select(const QStringList& paths)
{
    _selected.clear();
    // Walking the listing instead of PATHS leaves out unlisted paths, ignores repeats and keeps
    // the listing's order.
    for (const FolderEntry& entry : _entries) {
        if (paths.contains(entry.path))
            _selected.append(entry.path);
    }
    _selectionMode = !_selected.isEmpty();
    publishView();
}

FolderOpenRequest FolderBrowserModel::tap(int index, bool control)
{
    if (index < 0 || index >= _entries.size())
        return {};
    const FolderEntry entry = _entries.at(index);
    // Checked before CONTROL, so a tap with the key held also only toggles while selecting.
    if (_selectionMode) {
        toggleSelect(entry.path);
        return {};
    }
    if (control) {
        openInSystem(entry);
        return {FolderOpenRequest::Kind::system, entry.path, {}, 0};
    }
    return openEntry(index);
}

FolderOpenRequest FolderBrowserModel::openEntry(int index)
{
    if (index < 0 || index >= _entries.size())
        return {};
    const FolderEntry entry = _entries.at(index);
    if (entry.isDir()) {
        openDir(entry.path);
        return {FolderOpenRequest::Kind::dir, entry.path, {}, 0};
    }
    const QString name = entry.name();
    switch (opensAsOf(name)) {
    case OpensAs::archive:
        return {FolderOpenRequest::Kind::archive, entry.path, {}, 0};
    case OpensAs::audio:
        return {FolderOpenRequest::Kind::audio, entry.path, {}, 0};
    case OpensAs::video:
        return {FolderOpenRequest::Kind::video, entry.path, {}, 0};
    case OpensAs::pager:
        break;
    }
    // The pager gets all files of the folder, whatever their kind, to page through. With docs/,
    // a.txt, b.zip and c.jpg listed, a tap on c.jpg gives three files and index 2.
    FolderOpenRequest request{FolderOpenRequest::Kind::pager, entry.path, {}, 0};
    for (const FolderEntry& item : _entries) {
        if (item.isFile())
            request.pagerFiles.append(item.path);
    }
    // An entry that is neither folder nor file is not in the list, so indexOf() gives -1 and max()
    // turns it into 0.
    request.pagerIndex = std::max(0, int(request.pagerFiles.indexOf(entry.path)));
    return request;
}

QCoro::Task<bool> FolderBrowserModel::deleteFromPager(QString path)
{
    QPointer<FolderBrowserModel> self(this);
    bool ok = false;
    if (inTrash()) {
        const auto stat = QFileInfo(path);
        // isFile() follows links, so a link whose target is gone passes only through isSymLink();
        // a real folder is refused.
        ok = (stat.isFile() || stat.isSymLink()) && removeForGood(path);
    } else {
        FileServerController& ctrl = controller();
        try {
            auto deleting = ctrl.deleteToTrash(path);
            ok = co_await std::move(deleting);
        } catch (const std::exception&) {
            ok = false;
        }
    }
    // The outcome is a local and can be returned even after the model is gone; only the reload
    // needs the model.
    if (ok && self)
        co_await reload();
    co_return ok;
}

// --- slot, root and reset ------------------------------------------------------------------

void FolderBrowserModel::onSlotMaybeChanged()
{
    const QString slotId = _deps.activeSlotId.state();
    const QString root = controller().state().config.rootPath;
    // The controller's changes of any sort arrive here, so only a new slot or a new root goes on.
    // For the same slot an empty root does not count as a change.
    if (slotId == _lastSlotId && (root.isEmpty() || root == _rootPath))
        return;
    _lastSlotId = slotId;
    ErrorReporter::runDetached(onSlotChanged());
}

QCoro::Task<void> FolderBrowserModel::onSlotChanged()
{
    // The selected paths belong to the old root, so they go before the new one is taken.
    clearSelection();
    auto taking = takeActiveRoot();
    if (!co_await std::move(taking))
        co_return;
    emit thumbnailsReset();
    co_await reload();
}

void FolderBrowserModel::onResetTick()
{
    const int tick = _deps.resetTick.state();
    if (tick == _lastResetTick)
        return;
    _lastResetTick = tick;
    // At the root there is nothing to go back to, and a selection made there stays.
    if (atRoot())
        return;
    clearSelection();
    _currentPath = _rootPath;
    publishView();
    ErrorReporter::runDetached(reload());
}

} // namespace orbvane
