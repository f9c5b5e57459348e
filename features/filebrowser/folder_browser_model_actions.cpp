/*
 * Builds the menus of the folder browser and carries out their commands on one entry, on the
 * selection or on the empty area. One static table ties commands to labels and handlers; the menu
 * builders take labels from it and the three run methods dispatch through it. Handlers that need
 * an answer await _questions, check through a QPointer that the model still exists, act, and
 * usually reload and report with a snack. Awaiting operations on the selection work on a copy of
 * _selected taken before the first await. Sizes, transfers and writes run on the io executor with
 * captured copies instead of the model.
 */
#include "core/app/core_services.h"
#include "core/capture/clipboard_entries.h"
#include "core/capture/mht_image_fetcher.h"
#include "core/concurrency/executors.h"
#include "core/diagnostics/error_reporter.h"
#include "core/files/file_trash.h"
#include "core/files/folder_listing.h"
#include "core/files/folder_names.h"
#include "core/files/folder_operations.h"
#include "core/fileserver/file_server_controller.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "features/container/app_container.h"
#include "features/filebrowser/folder_browser_model.h"
#include "features/filebrowser/folder_browser_questions.h"
#include "features/screens/platform.h"
#include "features/screens/platform_clipboard_access.h"
#include "l10n/app_localizations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <QCoroFuture>

namespace orbvane {

// --- menus ------------------------------------------------------------------------------

// One row per command: its id, the devtool's word, its label, and what it
// runs on an entry, on the selection and on the empty area (none where
// that menu does not hold it).
struct FolderBrowserModel::CommandRow {
    using OnEntry = QCoro::Task<void> (*)(FolderBrowserModel& model, FolderEntry entry);
    using OnMenu = QCoro::Task<void> (*)(FolderBrowserModel& model);
    FolderCommand id;
    // Unique only within one menu: "share" stands for share on an entry and for shareFiles on the
    // selection.
    QLatin1String word;
    // A member pointer rather than a finished string, since the table is static and the label has
    // to come from the model's own _texts at the time of use.
    QString (AppLocalizations::*text)() const;
    OnEntry onEntry = nullptr;
    OnMenu onSelection = nullptr;
    OnMenu onEmptyArea = nullptr;
};

namespace {

// Handlers that finish at once return this task, so they fit the same function pointer types as
// the coroutine ones.
QCoro::Task<void> folderCommandDone()
{
    co_return;
}

// Drops the count so that pasteHere() fits OnMenu. The task is taken by value and so lives in this
// coroutine's frame until it has finished.
QCoro::Task<void> withoutPastedCount(QCoro::Task<int> counting)
{
    co_await std::move(counting);
}

} // namespace

const QList<FolderBrowserModel::CommandRow>& FolderBrowserModel::commandRows()
{
    using M = FolderBrowserModel;
    using L = AppLocalizations;
    using C = FolderCommand;
    using E = FolderEntry;
    // Built on the first call and kept until the program ends, so pointers handed out by
    // commandRow() stay valid. The lambdas must capture nothing, or they would not convert to
    // plain function pointers.
    static const QList<CommandRow> rows{
        {C::openInSystem, QLatin1String("sysopen"), &L::fbOpenInSystem,
         [](M& m, E e) {
             m.openInSystem(e);
             return folderCommandDone();
         }},
        {C::share, QLatin1String("share"), &L::fsLinkShareFolder,
         [](M& m, E e) {
             m._questions->openShareSheet(e.path);
             return folderCommandDone();
         }},
        {C::unshare, QLatin1String("unshare"), &L::fsLinkStopSharing, [](M& m, E e) { return m.stopSharing(e); }},
        {C::size, QLatin1String("size"), &L::fbShowSize, [](M& m, E e) { return m.showSize(e); }},
        {C::copy, QLatin1String("copy"), &L::fbCopy,
         [](M& m, E e) {
             // For one entry, copy fills the clipboard; for the selection the same command asks
             // for a folder and copies there.
             m.copyEntry(e);
             return folderCommandDone();
         },
         [](M& m) { return m.transferSelected(false); }},
        {C::move, QLatin1String("move"), &L::fbMoveTo, [](M& m, E e) { return m.moveEntry(e); },
         [](M& m) { return m.transferSelected(true); }},
        {C::rename, QLatin1String("rename"), &L::premiumRename, [](M& m, E e) { return m.rename(e); },
         [](M& m) {
             const std::optional<FolderEntry> single = m.singleSelectedEntry();
             if (!single)
                 return folderCommandDone();
             // The entry has been copied out by now, because singleSelectedEntry() finds nothing
             // once the selection is cleared.
             m.clearSelection();
             return m.rename(*single);
         }},
        {C::remove, QLatin1String("delete"), &L::fbDelete, [](M& m, E e) { return m.deleteEntry(e); },
         [](M& m) { return m.deleteSelected(); }},
        {C::restore, QLatin1String("restore"), &L::fbRestore, [](M& m, E e) { return m.restore(e); }},
        {C::deleteForever, QLatin1String("delforever"), &L::fbDeleteForever,
         [](M& m, E e) { return m.deleteForever(e); }},
        {C::link, QLatin1String("link"), &L::fsLinkShareFolder, nullptr,
         [](M& m) {
             const std::optional<FolderEntry> single = m.singleSelectedEntry();
             // Anything but exactly one folder is ignored and leaves the selection as it was.
             if (single && single->isDir()) {
                 m.clearSelection();
                 m._questions->openShareSheet(single->path);
             }
             return folderCommandDone();
         }},
        {C::shareFiles, QLatin1String("share"), &L::fbShare, nullptr,
         [](M& m) {
             m.shareSelected();
             return folderCommandDone();
         }},
        {C::paste, QLatin1String("paste"), &L::fbPaste, nullptr, nullptr,
         [](M& m) { return withoutPastedCount(m.pasteHere()); }},
        {C::newFolder, QLatin1String("newfolder"), &L::fbNewFolder, nullptr, nullptr,
         [](M& m) { return m.newFolder(); }},
    };
    return rows;
}

// Returns null for a command without a row; the run methods treat that as nothing to do.
const FolderBrowserModel::CommandRow* FolderBrowserModel::commandRow(FolderCommand command)
{
    for (const CommandRow& row : commandRows()) {
        if (row.id == command)
            return &row;
    }
    return nullptr;
}

QString FolderBrowserModel::commandWord(FolderCommand command)
{
    const CommandRow* row = commandRow(command);
    return row ? QString(row->word) : QString();
}

// The reverse of commandWord(), limited to what the given menu holds. Without that limit "share"
// would resolve to the earlier row, C::share, even in the selection menu, where C::shareFiles is
// meant.
std::optional<FolderCommand> FolderBrowserModel::commandNamed(Menu menu, QStringView word)
{
    for (const CommandRow& row : commandRows()) {
        const bool held = menu == Menu::entry       ? row.onEntry != nullptr
                          : menu == Menu::selection ? row.onSelection != nullptr
                                                    : row.onEmptyArea != nullptr;
        if (held && word == row.word)
            return row.id;
    }
    return std::nullopt;
}

FolderMenuItem FolderBrowserModel::menuItem(FolderCommand command) const
{
    // The command must have a row in commandRows(), as the result of the lookup is dereferenced
    // directly.
    return {command, (_texts.*(commandRow(command)->text))()};
}

QList<FolderMenuItem> FolderBrowserModel::entryMenuItems(int index) const
{
    using C = FolderCommand;
    if (index < 0 || index >= _entries.size())
        return {};
    const FolderEntry& entry = _entries.at(index);
    // Entries in the trash get a menu of their own, without opening, sharing, copying or renaming.
    if (inTrash())
        return {menuItem(C::restore), menuItem(C::size), menuItem(C::deleteForever)};
    QList<FolderMenuItem> items{menuItem(C::openInSystem)};
    // The share item is put together by hand because its label depends on this flag, while
    // menuItem() knows just the fixed label. A plain unshared file ends up with six items, a
    // shared folder with eight: the share item and unshare are added.
    const bool shared = isShared(entry);
    if (entry.isDir())
        items.append({C::share, shared ? _texts.fsLinkSettings() : _texts.fsLinkShareFolder()});
    if (shared)
        items.append(menuItem(C::unshare));
    for (const C command : {C::size, C::copy, C::move, C::rename, C::remove})
        items.append(menuItem(command));
    return items;
}

QList<FolderMenuItem> FolderBrowserModel::selectedActionItems() const
{
    using C = FolderCommand;
    // Rename needs exactly one entry and link needs that entry to be a folder. One selected folder
    // thus gives six items, two selected entries give four.
    const auto single = singleSelectedEntry();
    QList<FolderMenuItem> items{menuItem(C::copy), menuItem(C::move)};
    if (single)
        items.append(menuItem(C::rename));
    if (single && single->isDir())
        items.append(menuItem(C::link));
    items.append({menuItem(C::shareFiles), menuItem(C::remove)});
    return items;
}

// No value means that no menu should open at all; longPressEnd() relies on this to decide whether
// to return a position.
std::optional<QList<FolderMenuItem>> FolderBrowserModel::selectionMenuItems() const
{
    if (inTrash() || _selected.isEmpty())
        return std::nullopt;
    return selectedActionItems();
}

std::optional<QList<FolderMenuItem>> FolderBrowserModel::emptyAreaMenuItems() const
{
    if (inTrash() || _rootPath.isEmpty())
        return std::nullopt;
    return QList<FolderMenuItem>{menuItem(FolderCommand::paste), menuItem(FolderCommand::newFolder)};
}

// Returns a copy, so the result outlives changes to _entries. It is empty for none or several
// selected paths, and also when the one selected path is not in the current listing.
std::optional<FolderEntry> FolderBrowserModel::singleSelectedEntry() const
{
    if (_selected.size() != 1)
        return std::nullopt;
    for (const FolderEntry& entry : _entries) {
        if (entry.path == _selected.first())
            return entry;
    }
    return std::nullopt;
}

QCoro::Task<void> FolderBrowserModel::runEntryCommand(int index, FolderCommand command)
{
    const CommandRow* row = commandRow(command);
    if (index < 0 || index >= _entries.size() || !row || !row->onEntry)
        co_return;
    // The handler takes the entry by value, so a reload that replaces _entries while the command
    // waits does not affect it.
    auto running = row->onEntry(*this, _entries.at(index));
    co_await std::move(running);
}

QCoro::Task<void> FolderBrowserModel::runSelectionAction(FolderCommand command)
{
    const CommandRow* row = commandRow(command);
    if (!row || !row->onSelection)
        co_return;
    auto running = row->onSelection(*this);
    co_await std::move(running);
}

QCoro::Task<void> FolderBrowserModel::runEmptyAreaCommand(FolderCommand command)
{
    const CommandRow* row = commandRow(command);
    if (!row || !row->onEmptyArea)
        co_return;
    auto running = row->onEmptyArea(*this);
    co_await std::move(running);
}

// --- folder actions ---------------------------------------------------------------------------

void FolderBrowserModel::toggleView()
{
    _grid = !_grid;
    // The new layout is published before the preference is written, so the view does not wait for
    // storage.
    publishView();
    ErrorReporter::runDetached(_container.core().preferences().setBool(kGridViewKey, _grid));
}

QCoro::Task<void> FolderBrowserModel::newFolder()
{
    if (_rootPath.isEmpty())
        co_return;
    QPointer<FolderBrowserModel> self(this);
    // Taken before the prompt, so the folder is created where the command was given even if
    // _currentPath changes while the question is open.
    const QString dir = _currentPath;
    auto asking = _questions->promptName(_texts.fbNewFolder(), _texts.fbNewFolderName(), QString());
    const auto answer = co_await std::move(asking);
    // The model may have been destroyed during the prompt, so self is tested before any member is
    // used. A cancelled prompt or a name of blanks ends without a message.
    if (!self || !answer || answer->trimmed().isEmpty())
        co_return;
    if (!createFolder(dir, sanitizeName(*answer))) {
        _questions->snack(_texts.fbOpFailed());
        co_return;
    }
    co_await reload(false, true);
}

void FolderBrowserModel::openCurrentDirInOs()
{
    if (_rootPath.isEmpty())
        return;
    if (!_container.platform().openUrl(QUrl::fromLocalFile(_currentPath)))
        _questions->snack(_texts.fbOpenFailed());
}

void FolderBrowserModel::createDesktopShortcut()
{
    if (_rootPath.isEmpty())
        return;
    // USERPROFILE is preferred and HOME is the fallback. With neither set, desktop stays empty and
    // the failure message follows.
    QString home = qEnvironmentVariable("USERPROFILE");
    if (home.isEmpty())
        home = qEnvironmentVariable("HOME");
    const QString desktop = home.isEmpty() ? QString() : joinPath(home, QStringLiteral("Desktop"));
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir()) {
        _questions->snack(_texts.fbOpenFailed());
        return;
    }
    const QString link = joinPath(desktop, nameOfPath(_currentPath));
    const QFileInfo existing(link);
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to notice
    // that the name is taken. Linking is tried only when the name is free.
    if (!existing.exists() && !existing.isSymLink() && !QFile::link(_currentPath, link)) {
        _questions->snack(_texts.fbOpenFailed());
        return;
    }
    _questions->snack(_texts.fbShortcutCreated());
}

// --- entry operations ---------------------------------------------------------------------------

void FolderBrowserModel::openInSystem(const FolderEntry& entry)
{
    Platform& platform = _container.platform();
    // An executable or a script handed to the desktop would run; its folder
    // is shown instead, with it selected.
    const bool opened = isRunnableFile(entry.path) ? platform.revealInFileManager(entry.path)
                                                   : platform.openUrl(QUrl::fromLocalFile(entry.path));
    if (!opened)
        _questions->snack(_texts.fbOpenInSystemFailed());
}

QCoro::Task<void> FolderBrowserModel::rename(FolderEntry entry)
{
    QPointer<FolderBrowserModel> self(this);
    const QString old = entry.name();
    auto asking = _questions->promptName(_texts.premiumRename(), _texts.fbNameHint(), old);
    const auto answer = co_await std::move(asking);
    if (!self || !answer)
        co_return;
    // Only a real rename goes on to the reload. An unchanged name ends silently, and a name
    // already taken gets its own message, apart from other failures.
    switch (renameEntry(entry.path, sanitizeName(*answer))) {
    case RenameResult::unchanged:
        co_return;
    case RenameResult::exists:
        _questions->snack(_texts.fbMoveExists());
        co_return;
    case RenameResult::failed:
        _questions->snack(_texts.fbOpFailed());
        co_return;
    case RenameResult::renamed:
        break;
    }
    co_await reload();
}

QCoro::Task<void> FolderBrowserModel::moveEntry(FolderEntry entry)
{
    QPointer<FolderBrowserModel> self(this);
    // The same root bounds the picker and the checks after it, even if _rootPath changes in
    // between.
    const QString root = _rootPath;
    auto asking = _questions->pickFolder(root, 1, _texts.fbMoveHere(), showHidden());
    const auto chosen = co_await std::move(asking);
    if (!self || !chosen)
        co_return;
    const QString source = withoutTrailingSlash(entry.path);
    const QString dest = withoutTrailingSlash(*chosen);
    // The added slash keeps siblings apart: moving /r/a to /r/a/b is refused because it starts
    // with "/r/a/", while /r/ab is allowed. This relies on both paths having lost their trailing
    // slash.
    if (entry.isDir() && (dest == source || dest.startsWith(source + QLatin1Char('/')))) {
        _questions->snack(_texts.fbMoveIntoItself());
        co_return;
    }
    // Choosing the folder the entry is already in is no error. Left to the next check, it would be
    // reported as a name conflict with the entry itself.
    if (dest == parentOfPath(source))
        co_return;
    const QString target = joinPath(dest, entry.name());
    if (QFileInfo::exists(target)) {
        _questions->snack(_texts.fbMoveExists());
        co_return;
    }
    // The root checks come first in the condition, so the rename is not attempted when the
    // destination or the final path lies outside the root.
    if (!isInsideRoot(root, dest) || !isInsideRoot(root, target) || !QDir().rename(source, target)) {
        _questions->snack(_texts.fbOpFailed());
        co_return;
    }
    _questions->snack(_texts.fbMoved());
    co_await reload();
}

void FolderBrowserModel::copyEntry(const FolderEntry& entry)
{
    // Places a file URL on the clipboard; no file is copied at this point.
    _container.platform().setClipboardUrls({QUrl::fromLocalFile(entry.path)});
    _questions->snack(_texts.fbCopied(1));
}

QCoro::Task<void> FolderBrowserModel::deleteEntry(FolderEntry entry)
{
    QPointer<FolderBrowserModel> self(this);
    const QString text =
        entry.isDir() ? _texts.fbDeleteFolderConfirm(entry.name()) : _texts.serversDeleteConfirm(entry.name());
    auto asking = _questions->confirm(text, _texts.fbDelete());
    const bool yes = co_await std::move(asking);
    if (!yes || !self)
        co_return;
    // Tested after the confirmation, so the path is judged as it stands right before the deletion.
    if (!reachedFromInsideRoot(entry.path)) {
        _questions->snack(_texts.fbOutsideSharedFolder());
        co_return;
    }
    bool ok = false;
    try {
        FileServerController& ctrl = controller();
        auto deleting = ctrl.deleteToTrash(entry.path);
        ok = co_await std::move(deleting);
    } catch (const std::exception&) {
        // An exception counts like a refusal. The reporting waits until after the block, where the
        // model is first checked for having survived the await.
        ok = false;
    }
    if (!self)
        co_return;
    if (!ok) {
        _questions->snack(_texts.fbOpFailed());
        co_return;
    }
    co_await reload();
}

QCoro::Task<void> FolderBrowserModel::restore(FolderEntry entry)
{
    QPointer<FolderBrowserModel> self(this);
    // Kept as a local of the coroutine, so it stays alive while the restore is awaited and does
    // not depend on the model.
    const FileTrash trash(_rootPath, controller().trashRetentionDays());
    std::optional<QString> restored;
    try {
        auto restoring = trash.restore(entry.path);
        restored = co_await std::move(restoring);
    } catch (const std::exception&) {
        restored.reset();
    }
    if (!self)
        co_return;
    // An empty result and an exception lead to the same failure message. The reload follows in
    // both cases, unlike in deleteEntry(), which reloads only after success.
    _questions->snack(restored ? _texts.fbRestored() : _texts.fbRestoreFailed());
    co_await reload();
}

QCoro::Task<void> FolderBrowserModel::deleteForever(FolderEntry entry)
{
    QPointer<FolderBrowserModel> self(this);
    auto asking = _questions->confirm(_texts.fbDeleteForeverConfirm(entry.name()), _texts.fbDeleteForever());
    const bool yes = co_await std::move(asking);
    if (!yes || !self)
        co_return;
    // A link in the trash goes alone: its target's contents stay.
    if (!removeForGood(entry.path))
        _questions->snack(_texts.fbOpFailed());
    co_await reload();
}

QCoro::Task<void> FolderBrowserModel::showSize(FolderEntry entry)
{
    QPointer<FolderBrowserModel> self(this);
    // The dialog opens with a placeholder text, which updateInfo() replaces once the size is
    // known.
    _questions->showInfo(entry.name(), _texts.fbSizeCalculating());
    // The lambda holds a copy of the entry and no pointer to the model, so the calculation may
    // outlast the browser.
    auto future = _container.core().executors().runIo([entry] { return computeSize(entry); });
    const FolderSize size = co_await future;
    if (!self)
        co_return;
    // The number of files is given for folders only.
    _questions->updateInfo(entry.isDir() ? _texts.fbFolderSizeValue(formatSize(size.bytes), size.files)
                                         : _texts.fbSizeValue(formatSize(size.bytes)));
}

QCoro::Task<void> FolderBrowserModel::stopSharing(FolderEntry entry)
{
    FileServerController& ctrl = controller();
    const auto share = ctrl.shareForPath(entry.path);
    // An entry that is not shared ends here without a message.
    if (!share)
        co_return;
    QPointer<FolderBrowserModel> self(this);
    try {
        auto removing = ctrl.removeFolderShare(share->id);
        co_await std::move(removing);
        if (self)
            _questions->snack(_texts.fsLinkClose());
    } catch (const std::exception&) {
        if (self)
            _questions->snack(_texts.fbOpFailed());
    }
    // Published after success and failure alike, since the entry menus depend on the share state.
    // The files themselves have not changed, so no reload is needed.
    if (self)
        publishView();
}

// --- selection operations ---------------------------------------------------------------------------

QCoro::Task<void> FolderBrowserModel::transferSelected(bool move)
{
    // The selection can change while the picker is open; the transfer covers the paths that were
    // selected when the command started.
    const QStringList paths = _selected;
    const QString root = _rootPath;
    if (paths.isEmpty() || root.isEmpty())
        co_return;
    QPointer<FolderBrowserModel> self(this);
    auto asking =
        _questions->pickFolder(root, int(paths.size()), move ? _texts.fbMoveHere() : _texts.fbCopy(), showHidden());
    const auto dest = co_await std::move(asking);
    if (!self || !dest)
        co_return;
    const QString target = *dest;
    // All four values are captured as copies because the work runs on the executor and may outlive
    // the model.
    auto future = _container.core().executors().runIo(
        [paths, target, move, root] { return transferEntries(paths, target, move, root); });
    const TransferResult result = co_await future;
    if (!self)
        co_return;
    clearSelection();
    co_await reload(false, true);
    if (!self)
        co_return;
    // This message replaces the counts below; the selection has been cleared and the folder
    // reloaded by then.
    if (result.intoItself) {
        _questions->snack(_texts.fbIntoItself());
        co_return;
    }
    // Both messages can appear: copying three paths of which one fails reports two copied and then
    // the failure. For a move the success message carries no count.
    if (result.ok > 0)
        _questions->snack(move ? _texts.fbMoved() : _texts.fbCopied(result.ok));
    if (result.failed > 0)
        _questions->snack(_texts.fbOpFailed());
}

QCoro::Task<void> FolderBrowserModel::deleteSelected()
{
    const QStringList paths = _selected;
    if (paths.isEmpty())
        co_return;
    QPointer<FolderBrowserModel> self(this);
    auto asking = _questions->confirm(_texts.fbDeleteSelectedConfirm(paths.size()), _texts.fbDelete());
    const bool yes = co_await std::move(asking);
    if (!yes || !self)
        co_return;
    int failed = 0;
    int outside = 0;
    // The deletions run one after another, and one that fails does not stop the rest. If the model
    // goes away in between, the remaining paths are left alone.
    for (const QString& path : paths) {
        if (!reachedFromInsideRoot(path)) {
            ++outside;
            continue;
        }
        bool ok = false;
        try {
            FileServerController& ctrl = controller();
            auto deleting = ctrl.deleteToTrash(path);
            ok = co_await std::move(deleting);
        } catch (const std::exception&) {
            ok = false;
        }
        if (!self)
            co_return;
        failed += ok ? 0 : 1;
    }
    // Sums up the whole run with at most two messages. With five paths, one outside the root and
    // two refused, outside is 1 and failed is 2, and each leads to one message.
    if (outside > 0)
        _questions->snack(_texts.fbOutsideSharedFolder());
    if (failed > 0)
        _questions->snack(_texts.fbOpFailed());
    clearSelection();
    co_await reload();
}

void FolderBrowserModel::shareSelected()
{
    QStringList files;
    for (const QString& path : _selected) {
        // Folders and paths that no longer exist are passed over; if nothing is left, the user is
        // told so.
        if (QFileInfo(path).isFile())
            files.append(path);
    }
    if (files.isEmpty()) {
        _questions->snack(_texts.fbNothingToShare());
        return;
    }
    _container.platform().revealInFileManager(files.first());
}

void FolderBrowserModel::copySelectedToClipboard()
{
    // Unlike the transfer to a folder, this leaves the selection in place.
    const QStringList paths = _selected;
    if (paths.isEmpty())
        return;
    PlatformClipboardAccess clipboard(_container.platform());
    copyFilesToClipboard(clipboard, paths);
    _questions->snack(_texts.fbCopied(int(paths.size())));
}

QCoro::Task<int> FolderBrowserModel::pasteHere()
{
    QPointer<FolderBrowserModel> self(this);
    // The job holds a QPointer because the queue may start it after the model is gone, in which
    // case it counts 0. Captures belong to the closure and not to the coroutine's frame, so self
    // is read only before the first co_await.
    auto queued = _container.clipboardPasteQueue().run([self]() -> QCoro::Task<int> {
        if (!self)
            co_return 0;
        auto pasting = self->pasteHereNow();
        co_return co_await std::move(pasting);
    });
    co_return co_await std::move(queued);
}

QCoro::Task<int> FolderBrowserModel::pasteHereNow()
{
    // Checked when the queued job runs, not when the paste was requested, as the browser may have
    // moved into the trash meanwhile.
    if (_rootPath.isEmpty() || inTrash())
        co_return 0;
    QPointer<FolderBrowserModel> self(this);
    CoreServices& core = _container.core();
    // Shared with the buildArchive closure below, which keeps the fetcher alive for as long as the
    // options or a copy of them exist.
    auto fetcher = std::make_shared<MhtImageFetcher>(core.http(), core.executors());
    ClipboardReadOptions options{.imageFormat = _container.core().routing().pasteImageFormat(),
                                 .textFormat = _container.core().routing().pasteTextFormat(),
                                 .buildArchive = [fetcher](QString html, std::optional<QString> source) {
                                     return fetcher->buildMht(std::move(html), std::move(source));
                                 }};
    PlatformClipboardAccess clipboard(_container.platform());
    auto reading = readClipboardEntries(clipboard, _container.core().clock(), std::move(options));
    const QList<ClipboardEntry> entries = co_await std::move(reading);
    if (!self)
        co_return 0;
    if (entries.isEmpty()) {
        _questions->snack(_texts.fbClipboardEmpty());
        co_return 0;
    }
    auto storing = storeHere(entries);
    const int stored = co_await std::move(storing);
    // The files are already written at this point, so the true count is returned even though
    // nobody is left to reload or report.
    if (!self)
        co_return stored;
    co_await reload(false, true);
    if (self && stored > 0)
        _questions->snack(_texts.fbPasted(stored));
    co_return stored;
}

QCoro::Task<void> FolderBrowserModel::onDropFiles(QStringList paths)
{
    if (_rootPath.isEmpty())
        co_return;
    QPointer<FolderBrowserModel> self(this);
    // Only plain files are stored; a dropped folder is left where it is.
    QList<ClipboardEntry> files;
    // Drops reuse the clipboard entry type with just the source path set, so they go through
    // storeHere() like a paste. If only folders were dropped, it stores 0 and no message appears.
    for (const QString& path : paths) {
        if (QFileInfo(path).isFile())
            files.append(ClipboardEntry{.sourcePath = path});
    }
    auto storing = storeHere(files);
    const int stored = co_await std::move(storing);
    if (!self)
        co_return;
    co_await reload(false, true);
    if (self && stored > 0)
        _questions->snack(_texts.fbAddedFiles(stored));
}

QCoro::Task<int> FolderBrowserModel::storeHere(QList<ClipboardEntry> entries)
{
    if (entries.isEmpty())
        co_return 0;
    // Read before the await and captured as a copy. Nothing after the await touches the model, so
    // callers can be sure of the count and need only check their own pointer.
    const QString folder = _currentPath;
    auto writing =
        _container.core().executors().runIo([entries, folder] { return writeClipboardEntries(entries, folder); });
    co_return co_await writing;
}

QCoro::Task<void> FolderBrowserModel::restoreSelected()
{
    const QStringList paths = _selected;
    if (paths.isEmpty())
        co_return;
    QPointer<FolderBrowserModel> self(this);
    const FileTrash trash(_rootPath, controller().trashRetentionDays());
    int restored = 0;
    for (const QString& path : paths) {
        try {
            auto restoring = trash.restore(path);
            const auto back = co_await std::move(restoring);
            // A path that fails or throws is simply not counted, and the loop goes on.
            restored += back ? 1 : 0;
        } catch (const std::exception&) {
        }
        if (!self)
            co_return;
    }
    clearSelection();
    // One success is enough for the positive message: one restored out of three still reports
    // fbRestored.
    _questions->snack(restored > 0 ? _texts.fbRestored() : _texts.fbRestoreFailed());
    co_await reload();
}

QCoro::Task<void> FolderBrowserModel::deleteForeverSelected()
{
    const QStringList paths = _selected;
    if (paths.isEmpty())
        co_return;
    QPointer<FolderBrowserModel> self(this);
    auto asking = _questions->confirm(_texts.fbDeleteForeverSelectedConfirm(paths.size()), _texts.fbDeleteForever());
    const bool yes = co_await std::move(asking);
    if (!yes || !self)
        co_return;
    // A link goes as a link: its target's contents stay. Each failure is
    // counted and the rest still goes.
    int failed = 0;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // A path that is already gone is not a failure. isSymLink() is asked too because exists()
        // is false for a link whose target is missing, and such a link must still be removed.
        if ((info.exists() || info.isSymLink()) && !removeForGood(path))
            ++failed;
    }
    clearSelection();
    if (failed > 0)
        _questions->snack(_texts.fbOpFailed());
    co_await reload();
}

} // namespace orbvane
