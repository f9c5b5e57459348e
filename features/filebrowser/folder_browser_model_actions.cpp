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
#include "features/filebrowser/folder_browser_model.h"
#include "features/filebrowser/folder_browser_questions.h"
#include "features/providers/app_container.h"
#include "features/screens/platform.h"
#include "features/screens/platform_clipboard_access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <QCoroFuture>

namespace orbvane {

// --- menus ------------------------------------------------------------------------------

QList<FolderMenuItem> FolderBrowserModel::entryMenuItems(int index) const
{
    if (index < 0 || index >= _entries.size())
        return {};
    const FolderEntry& entry = _entries.at(index);
    if (inTrash()) {
        return {{QStringLiteral("restore"), _texts.fbRestore()},
                {QStringLiteral("size"), _texts.fbShowSize()},
                {QStringLiteral("delforever"), _texts.fbDeleteForever()}};
    }
    QList<FolderMenuItem> items{{QStringLiteral("sysopen"), _texts.fbOpenInSystem()}};
    const bool shared = isShared(entry);
    if (entry.isDir())
        items.append({QStringLiteral("share"), shared ? _texts.fsLinkSettings() : _texts.fsLinkShareFolder()});
    if (shared)
        items.append({QStringLiteral("unshare"), _texts.fsLinkStopSharing()});
    items.append({{QStringLiteral("size"), _texts.fbShowSize()},
                  {QStringLiteral("copy"), _texts.fbCopy()},
                  {QStringLiteral("move"), _texts.fbMoveTo()},
                  {QStringLiteral("rename"), _texts.premiumRename()},
                  {QStringLiteral("delete"), _texts.fbDelete()}});
    return items;
}

QList<FolderMenuItem> FolderBrowserModel::selectedActionItems() const
{
    const auto single = singleSelectedEntry();
    QList<FolderMenuItem> items{{QStringLiteral("copy"), _texts.fbCopy()}, {QStringLiteral("move"), _texts.fbMoveTo()}};
    if (single)
        items.append({QStringLiteral("rename"), _texts.premiumRename()});
    if (single && single->isDir())
        items.append({QStringLiteral("link"), _texts.fsLinkShareFolder()});
    items.append({{QStringLiteral("share"), _texts.fbShare()}, {QStringLiteral("delete"), _texts.fbDelete()}});
    return items;
}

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
    return QList<FolderMenuItem>{{QStringLiteral("paste"), _texts.fbPaste()},
                                 {QStringLiteral("newfolder"), _texts.fbNewFolder()}};
}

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

QCoro::Task<void> FolderBrowserModel::runEntryCommand(int index, QString command)
{
    if (index < 0 || index >= _entries.size())
        co_return;
    const FolderEntry entry = _entries.at(index);
    if (command == QLatin1String("sysopen"))
        openInSystem(entry);
    else if (command == QLatin1String("size"))
        co_await showSize(entry);
    else if (command == QLatin1String("copy"))
        copyEntry(entry);
    else if (command == QLatin1String("move"))
        co_await moveEntry(entry);
    else if (command == QLatin1String("rename"))
        co_await rename(entry);
    else if (command == QLatin1String("delete"))
        co_await deleteEntry(entry);
    else if (command == QLatin1String("restore"))
        co_await restore(entry);
    else if (command == QLatin1String("delforever"))
        co_await deleteForever(entry);
    else if (command == QLatin1String("share"))
        _questions->openShareSheet(entry.path);
    else if (command == QLatin1String("unshare"))
        co_await stopSharing(entry);
}

QCoro::Task<void> FolderBrowserModel::runSelectionAction(QString command)
{
    const auto single = singleSelectedEntry();
    if (command == QLatin1String("copy")) {
        co_await transferSelected(false);
    } else if (command == QLatin1String("move")) {
        co_await transferSelected(true);
    } else if (command == QLatin1String("share")) {
        shareSelected();
    } else if (command == QLatin1String("delete")) {
        co_await deleteSelected();
    } else if (command == QLatin1String("rename") && single) {
        clearSelection();
        co_await rename(*single);
    } else if (command == QLatin1String("link") && single && single->isDir()) {
        clearSelection();
        _questions->openShareSheet(single->path);
    }
}

QCoro::Task<void> FolderBrowserModel::runEmptyAreaCommand(QString command)
{
    if (command == QLatin1String("paste"))
        co_await pasteHere();
    else if (command == QLatin1String("newfolder"))
        co_await newFolder();
}

// --- folder actions ---------------------------------------------------------------------------

void FolderBrowserModel::toggleView()
{
    _grid = !_grid;
    publishView();
    ErrorReporter::runDetached(_container.preferences().setBool(kGridViewKey, _grid));
}

QCoro::Task<void> FolderBrowserModel::newFolder()
{
    if (_rootPath.isEmpty())
        co_return;
    QPointer<FolderBrowserModel> self(this);
    const QString dir = _currentPath;
    auto asking = _questions->promptName(_texts.fbNewFolder(), _texts.fbNewFolderName(), QString());
    const auto answer = co_await std::move(asking);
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
    const QString root = _rootPath;
    auto asking = _questions->pickFolder(root, 1, _texts.fbMoveHere(), showHidden());
    const auto chosen = co_await std::move(asking);
    if (!self || !chosen)
        co_return;
    const QString source = withoutTrailingSlash(entry.path);
    const QString dest = withoutTrailingSlash(*chosen);
    if (entry.isDir() && (dest == source || dest.startsWith(source + QLatin1Char('/')))) {
        _questions->snack(_texts.fbMoveIntoItself());
        co_return;
    }
    if (dest == parentOfPath(source))
        co_return;
    const QString target = joinPath(dest, entry.name());
    if (QFileInfo::exists(target)) {
        _questions->snack(_texts.fbMoveExists());
        co_return;
    }
    if (!isInsideRoot(root, dest) || !isInsideRoot(root, target) || !QDir().rename(source, target)) {
        _questions->snack(_texts.fbOpFailed());
        co_return;
    }
    _questions->snack(_texts.fbMoved());
    co_await reload();
}

void FolderBrowserModel::copyEntry(const FolderEntry& entry)
{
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
    _questions->showInfo(entry.name(), _texts.fbSizeCalculating());
    auto future = _container.core().executors().runIo([entry] { return computeSize(entry); });
    const FolderSize size = co_await future;
    if (!self)
        co_return;
    _questions->updateInfo(entry.isDir() ? _texts.fbFolderSizeValue(formatSize(size.bytes), size.files)
                                         : _texts.fbSizeValue(formatSize(size.bytes)));
}

QCoro::Task<void> FolderBrowserModel::stopSharing(FolderEntry entry)
{
    FileServerController& ctrl = controller();
    const auto share = ctrl.shareForPath(entry.path);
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
    if (self)
        publishView();
}

// --- selection operations ---------------------------------------------------------------------------

QCoro::Task<void> FolderBrowserModel::transferSelected(bool move)
{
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
    auto future = _container.core().executors().runIo(
        [paths, target, move, root] { return transferEntries(paths, target, move, root); });
    const TransferResult result = co_await future;
    if (!self)
        co_return;
    clearSelection();
    co_await reload(false, true);
    if (!self)
        co_return;
    if (result.intoItself) {
        _questions->snack(_texts.fbIntoItself());
        co_return;
    }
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
    if (_rootPath.isEmpty() || inTrash())
        co_return 0;
    QPointer<FolderBrowserModel> self(this);
    CoreServices& core = _container.core();
    auto fetcher = std::make_shared<MhtImageFetcher>(core.http(), core.executors());
    ClipboardReadOptions options{.imageFormat = _container.routing().pasteImageFormat(),
                                 .textFormat = _container.routing().pasteTextFormat(),
                                 .buildArchive = [fetcher](QString html, std::optional<QString> source) {
                                     return fetcher->buildMht(std::move(html), std::move(source));
                                 }};
    PlatformClipboardAccess clipboard(_container.platform());
    auto reading = readClipboardEntries(clipboard, _container.clock(), std::move(options));
    const QList<ClipboardEntry> entries = co_await std::move(reading);
    if (!self)
        co_return 0;
    if (entries.isEmpty()) {
        _questions->snack(_texts.fbClipboardEmpty());
        co_return 0;
    }
    auto storing = storeHere(entries);
    const int stored = co_await std::move(storing);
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
            restored += back ? 1 : 0;
        } catch (const std::exception&) {
        }
        if (!self)
            co_return;
    }
    clearSelection();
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
        if ((info.exists() || info.isSymLink()) && !removeForGood(path))
            ++failed;
    }
    clearSelection();
    if (failed > 0)
        _questions->snack(_texts.fbOpFailed());
    co_await reload();
}

} // namespace orbvane
