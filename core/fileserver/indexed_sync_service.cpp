/*
 * Brings a local folder in line with the indexes of several peers by pulling: files are fetched,
 * copied from local twins or moved to the trash, and the outcome is recorded in the index.
 * syncGlobal scans, works out a winner for each path, sorts the needs into files, folders and
 * clashes of kind, and runs them in an order in which earlier steps make room for later ones. File
 * steps run through withPeer, which turns their exceptions into noted failures. The state of a
 * pass lives in members that syncGlobal resets, so two passes on one object must not overlap.
 */
#include "core/fileserver/indexed_sync_service.h"

#include "core/concurrency/executors.h"
#include "core/files/file_hash_cache.h"
#include "core/files/file_name_fit.h"
#include "core/files/folder_index.h"
#include "core/files/upload_temp_files.h"
#include "core/net/http_client_error.h"
#include "core/util/clock.h"
#include "core/util/path_confinement.h"
#include "core/webdav/webdav_dav_client.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <QCoroFuture>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace orbvane {

namespace {

// Counts the separators: "a" gives 0 and "a/b/c" gives 2. The folder lists are sorted by it.
int depthOf(const QString& path)
{
    return static_cast<int>(path.count(QLatin1Char('/')));
}

QString trashRefused()
{
    return QStringLiteral("Файл не перемещается в корзину");
}

// A top-level path gives an empty string, which ends the climb in ancestorTombstoneTime.
QString parentOf(const QString& path)
{
    const auto slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

} // namespace

// The clock is kept as a pointer and must outlive the service; null means system time. Without a
// trash of the caller's, one is set up on the index's root.
IndexedSyncService::IndexedSyncService(bool joinPending, FolderIndex& index, FileHashCache& hashCache,
                                       std::optional<FileTrash> trash, const Clock* clock)
    : _joinPending(joinPending), _index(index), _hashCache(hashCache),
      _trash(trash ? std::move(*trash) : FileTrash(index.root(), 3, clock)), _clock(clock)
{
}

qint64 IndexedSyncService::nowMs() const
{
    return _clock ? _clock->nowMs() : QDateTime::currentMSecsSinceEpoch();
}

QString IndexedSyncService::conflictNameFor(const QString& path, const QString& deviceKey)
{
    // Without a slash the index is -1, so the folder part comes out empty and the whole path is
    // the name. No time goes into the name, which is why makeConflictCopy must expect an earlier
    // copy under it.
    const auto slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    return folder + FileNameFit::withInsert(path.mid(slash + 1), QStringLiteral(".sync-conflict-") + deviceKey);
}

// Every local path goes through here: a peer's path never leads outside the
// root, not even through a link inside it.
QString IndexedSyncService::localPathOf(const QString& path) const
{
    const auto joined = PathConfinement::join(_root, path);
    // A path that comes down to the root itself is refused as well, since replacing or trashing it
    // would hit the whole tree.
    if (!joined || *joined == _root || !PathConfinement::resolvesInside(_canonicalRoot, *joined)) {
        throw AppError(QStringLiteral("Путь ведёт за пределы папки: ") + path);
    }
    return *joined;
}

QUrl IndexedSyncService::remoteUrlOf(const GlobalPeer& peer, const QString& path) const
{
    QString url = peer.baseUrl.toString(QUrl::FullyEncoded);
    if (!url.endsWith(QLatin1Char('/'))) {
        url += QLatin1Char('/');
    }
    QStringList encoded;
    // Components are encoded one by one so that the slashes between them stay separators while
    // special characters in a name are escaped: "a b/c#1" becomes "a%20b/c%231".
    for (const QString& component : path.split(QLatin1Char('/'))) {
        encoded << QString::fromLatin1(QUrl::toPercentEncoding(component, "!*'()"));
    }
    return QUrl(url + encoded.join(QLatin1Char('/')), QUrl::StrictMode);
}

QCoro::Task<IndexedSyncResult> IndexedSyncService::syncGlobal(QString root, Progress progress,
                                                              std::vector<GlobalPeer> peers)
{
    _result = {};
    _totalBytes = 0;
    _doneBytes = 0;
    _progress = std::move(progress);
    _root = QDir::cleanPath(root);
    _canonicalRoot = PathConfinement::canonical(_root);
    _peers = std::move(peers);
    _peersByDevice.clear();
    _winners.clear();
    _scanned.clear();
    _pathsByHash.clear();
    _tooSlow.clear();

    auto scanning = _index.scan();
    co_await scanning;
    // Without peers the pass ends with the scan; the clean-up and the flush at the end are not
    // reached.
    if (_peers.empty()) {
        co_return _result;
    }

    // A copy, because the steps below change the index while the needs are still worked out from
    // the state right after the scan.
    const IndexEntryMap snapshot = _index.entries();
    std::vector<GlobalIndex::PeerEntries> peerEntries;
    for (const GlobalPeer& peer : _peers) {
        // The map points into _peers, so that vector must not change until the pass is over.
        _peersByDevice.insert(peer.device, &peer);
        peerEntries.emplace_back(peer.device, &peer.index.files);
    }
    const QString own = _index.deviceKey();
    const GlobalIndex global = GlobalIndex::compute(own, snapshot, peerEntries);
    for (const QString& path : global.paths()) {
        _winners.insert(path, *global.find(path));
    }
    // Collects where content already lies on this disk, for copyFromTwin. Tombstones, folders and
    // entries without a hash have none to offer.
    for (const IndexEntry& entry : snapshot) {
        if (!entry.deleted && !entry.isDir && !entry.hash.isEmpty()) {
            _pathsByHash.insert(entry.hash, entry.path);
        }
    }

    std::vector<WorkItem> files;
    std::vector<WorkItem> filesOverFolders;
    std::vector<WorkItem> foldersOverFiles;
    std::vector<std::pair<QString, DirOp>> folderOps;
    for (const GlobalNeed& need : global.needFor(snapshot, own)) {
        if (_index.isIgnoredPath(need.path)) {
            continue;
        }
        const IndexEntry* mine = snapshot.find(need.path);
        std::optional<IndexEntry> local = mine ? std::optional<IndexEntry>(*mine) : std::nullopt;
        const IndexEntry& w = need.winner.entry;
        // No folder is involved on either side; the winner may still be a deletion, and the local
        // entry a tombstone.
        if ((!local || !local->isDir) && !w.isDir) {
            files.push_back(WorkItem{need.path, std::move(local)});
            continue;
        }
        // A local folder tombstone lands here as well; replaceFolderWithFile then finds no folder
        // on disk and simply downloads.
        if (local && local->isDir && !w.isDir && !w.deleted) {
            _totalBytes += w.size;
            filesOverFolders.push_back(WorkItem{need.path, std::move(local)});
            continue;
        }
        if (local && !local->isDir && !local->deleted && w.isDir && !w.deleted) {
            foldersOverFiles.push_back(WorkItem{need.path, std::move(local)});
            continue;
        }
        // What remains has a folder on at least one side. planFolder may already write to the
        // index here; only work on the disk is put off.
        const DirOp op = planFolder(need.path, local, need.winner);
        if (op != DirOp::none) {
            folderOps.emplace_back(need.path, op);
        }
    }

    std::vector<QString> toCreate;
    std::vector<QString> toRemove;
    for (const auto& [path, op] : folderOps) {
        (op == DirOp::mkdirLocal ? toCreate : toRemove).push_back(path);
    }
    // Parents are made before their children.
    std::stable_sort(toCreate.begin(), toCreate.end(),
                     [](const QString& a, const QString& b) { return depthOf(a) < depthOf(b); });
    // The deepest go first, because rmdir takes only an empty folder: "a/b" has to be gone before
    // "a".
    std::stable_sort(toRemove.begin(), toRemove.end(),
                     [](const QString& a, const QString& b) { return depthOf(a) > depthOf(b); });
    // These files occupy names that folders need, so they give way before any folder or file below
    // those names is created.
    for (const WorkItem& item : foldersOverFiles) {
        auto replacing = withPeer(item, &IndexedSyncService::replaceFileWithFolder);
        co_await replacing;
    }
    for (const QString& path : toCreate) {
        try {
            makeLocalDir(path, _winners[path]);
        } catch (const std::exception&) {
            // A folder that cannot be made fails its files, which are noted.
        }
    }

    for (const WorkItem& item : files) {
        const IndexEntry& w = _winners[item.path].entry;
        // Notes size and time before any transfer starts, for ensureUnchangedSinceScan to compare
        // with. A path left out here is expected to be absent from the disk when its turn comes.
        if (item.local) {
            if (const auto stat = statPath(QDir(_root).filePath(item.path), false)) {
                _scanned.insert(item.path, *stat);
            }
        }
        if (w.deleted) {
            continue;
        }
        if (!item.local) {
            _totalBytes += w.size;
            continue;
        }
        const VvOrder order = item.local->version.compareTo(w.version);
        // Counts only what may have to be fetched. It is an upper estimate, as a concurrent change
        // can still be settled in favour of the local file.
        if (item.local->hash != w.hash && (order == VvOrder::older || order == VvOrder::concurrent)) {
            _totalBytes += w.size;
        }
    }
    if (_progress) {
        _progress(0, _totalBytes);
    }

    size_t cursor = 0;
    std::vector<QCoro::Task<void>> workers;
    // QCoro tasks start when called, so all workers are under way before the first is awaited.
    // They share the list and the cursor in this frame, which is why each must be awaited before
    // it ends.
    for (int i = 0; i < kWorkers; ++i) {
        workers.push_back(runWorker(&files, &cursor));
    }
    for (auto& worker : workers) {
        co_await worker;
    }
    // Workers finish the file in hand before they stop. The throw then skips the folder removals,
    // the clean-up and the flush.
    if (_cancelled) {
        throw std::runtime_error("синхронизация прервана");
    }

    mergeConvergedVectors();
    // Folders go only after the workers are done, since the deletions of the files inside them are
    // among the workers' items.
    for (const QString& path : toRemove) {
        try {
            auto removing = deleteLocalDir(path, _winners[path]);
            co_await removing;
        } catch (const std::exception&) {
            // The folder stays; the next pass tries again.
        }
    }
    // Comes last because such a folder can be replaced only once its files and subfolders have
    // been removed by the steps above.
    for (const WorkItem& item : filesOverFolders) {
        auto replacing = withPeer(item, &IndexedSyncService::replaceFolderWithFile);
        co_await replacing;
    }
    // Twin copies, failed files and conflicts won by the local side never added their bytes, so
    // the progress is brought to its end here.
    _doneBytes = _totalBytes;
    if (_progress) {
        _progress(_doneBytes, _totalBytes);
    }

    _index.gcTombstones();
    auto purgingTrash = _trash.gc();
    co_await purgingTrash;
    // Walking the whole tree would hold up the event loop, so it runs on the I/O executor. The
    // lambda uses this service, which must live until the await returns.
    auto purgingConflicts = _hashCache.executors().runIo([this] { purgeOldConflictCopies(); });
    co_await purgingConflicts;
    auto flushing = _index.flush();
    co_await flushing;
    co_return _result;
}

// Decides what a folder needs on disk. Where nothing has to change there, the index is updated at
// once and the answer is none.
IndexedSyncService::DirOp IndexedSyncService::planFolder(const QString& path, const std::optional<IndexEntry>& local,
                                                         const GlobalEntry& winner)
{
    const IndexEntry& w = winner.entry;
    if (!local) {
        if (!w.deleted) {
            return DirOp::mkdirLocal;
        }
        // The folder was never known here: the tombstone is recorded without touching the disk.
        _index.applyRemoteDelete(path, w.version, w.hash, true);
        return DirOp::none;
    }
    // A live file against a live folder is not settled here; syncGlobal sends such clashes to the
    // two replace steps.
    if (!local->deleted && !w.deleted && local->isDir != w.isDir) {
        return DirOp::none;
    }
    // Both sides agree on whether the folder exists, so only their histories are joined.
    if (local->deleted == w.deleted) {
        _index.mergeVersion(path, w.version);
        return DirOp::none;
    }
    const DirOp act = w.deleted ? DirOp::rmLocal : DirOp::mkdirLocal;
    switch (local->version.compareTo(w.version)) {
    case VvOrder::equal:
    case VvOrder::newer:
        return DirOp::none;
    case VvOrder::concurrent:
        return GlobalIndex::laterActionWins(*local, _index.deviceKey(), w, winner.device) ? DirOp::none : act;
    case VvOrder::older:
        return act;
    }
    return DirOp::none;
}

void IndexedSyncService::makeLocalDir(const QString& path, const GlobalEntry& winner)
{
    const QString local = localPathOf(path);
    // A folder that could not be made gets no entry, so the index does not claim it exists.
    if (!QFileInfo(local).isDir() && !QDir().mkpath(local)) {
        return;
    }
    const auto before = _index[path];
    IndexEntry entry;
    entry.path = path;
    entry.isDir = true;
    // The entry must cover both histories, or the two would still look concurrent: A:2 merged with
    // B:3 gives A:2, B:3.
    entry.version = before ? winner.entry.version.merge(before->version) : winner.entry.version;
    _index.putEntry(std::move(entry));
}

// A folder goes only when nothing in it matters to anyone.
QCoro::Task<void> IndexedSyncService::deleteLocalDir(QString path, GlobalEntry winner)
{
    const QString local = localPathOf(path);
    if (QFileInfo(local).isDir()) {
        auto emptying = emptyOfIgnoredOnly(path);
        // rmdir refuses a folder that gained something after the check. Leaving without a
        // tombstone keeps the entry live, so the removal comes up again in a later pass.
        if (!co_await emptying || !QDir().rmdir(local)) {
            co_return;
        }
        ++_result.deleted;
    }
    _index.applyRemoteDelete(path, winner.entry.version, QString(), true);
}

bool IndexedSyncService::onlyIgnoredIn(const QString& path) const
{
    const QStringList children =
        QDir(localPathOf(path)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Looks at direct children only: an ignored subfolder counts as ignored with all it holds,
    // while an empty one that is not ignored keeps its parent. An empty folder passes.
    return std::all_of(children.begin(), children.end(),
                       [&](const QString& child) { return _index.isIgnoredPath(path + QLatin1Char('/') + child); });
}

// Whether the folder holds nothing but ignored children, which then go to
// the trash rather than away for good, since no other device holds a copy.
// A child that the trash refuses is noted and keeps the folder.
QCoro::Task<bool> IndexedSyncService::emptyOfIgnoredOnly(QString path)
{
    // All children are checked before the first is moved, so a folder that has to stay for its
    // files keeps its ignored ones too.
    if (!onlyIgnoredIn(path)) {
        co_return false;
    }
    const QString local = localPathOf(path);
    const QStringList children =
        QDir(local).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& child : children) {
        auto moving = _trash.moveIn(local + QLatin1Char('/') + child);
        if (!co_await moving) {
            noteFailure(path + QLatin1Char('/') + child, QString(), trashRefused());
            co_return false;
        }
    }
    co_return true;
}

// Whether the winner follows the local entry: it knows the local version,
// or, beside it, its action is the later one.
bool IndexedSyncService::cameAfter(const GlobalEntry& winner, const IndexEntry& local) const
{
    // An equal or newer local version gives false, which leaves the local side in place.
    const VvOrder order = local.version.compareTo(winner.entry.version);
    return order == VvOrder::older ||
           (order == VvOrder::concurrent &&
            !GlobalIndex::laterActionWins(local, _index.deviceKey(), winner.entry, winner.device));
}

// A folder that a peer replaced by a file of the same name: once nothing
// of worth is left in it here (its files went with the peer's deletions)
// and the file came after the folder, the file takes its place. A folder
// that still holds files, or that is newer than the file, stays, and the
// clash is reported rather than left to repeat unseen.
QCoro::Task<void> IndexedSyncService::replaceFolderWithFile(WorkItem item, GlobalEntry winner, const GlobalPeer* peer)
{
    const IndexEntry& l = *item.local;
    const IndexEntry& w = winner.entry;
    if (!cameAfter(winner, l)) {
        throw AppError(QStringLiteral("Папка здесь новее файла с тем же именем на другом устройстве"));
    }
    const QString local = localPathOf(item.path);
    // The folder is already gone, so an ordinary download is enough. Adding the folder's version
    // afterwards lets the new entry succeed it as well.
    if (!QFileInfo(local).isDir()) {
        auto fetching = download(item.path, winner, peer);
        co_await fetching;
        _index.mergeVersion(item.path, l.version);
        co_return;
    }
    if (!onlyIgnoredIn(item.path)) {
        throw AppError(QStringLiteral("В папке с тем же именем, что у файла с другого устройства, ещё есть файлы"));
    }
    // The folder goes only once the file is here: a failed download
    // leaves it as it was.
    const QString incoming = QFileInfo(local).path() + QLatin1Char('/') + UploadTempFiles::newName();
    auto fetching = peer->client->download(remoteUrlOf(*peer, item.path), incoming, w.hash, w.size);
    co_await fetching;
    auto emptying = emptyOfIgnoredOnly(item.path);
    const bool cleared = co_await emptying && QDir().rmdir(local);
    std::error_code error;
    if (cleared) {
        // The temporary file lies beside the folder, in the same parent, so a plain rename can put
        // it in place without copying.
        std::filesystem::rename(incoming.toStdString(), local.toStdString(), error);
    }
    if (!cleared || error) {
        QFile::remove(incoming);
        throw AppError(QStringLiteral("Папка с тем же именем, что у файла с другого устройства, не убирается"));
    }
    auto recording = recordDownload(item.path, winner, local);
    co_await recording;
    _index.mergeVersion(item.path, l.version);
}

// The reverse: a file that a peer replaced by a folder goes to the trash
// (whatever it holds by now stays there) once the folder came after it.
QCoro::Task<void> IndexedSyncService::replaceFileWithFolder(WorkItem item, GlobalEntry winner, const GlobalPeer*)
{
    // The check comes before the trash is touched: a file that is newer than the folder stays
    // where it is and the clash is reported.
    if (!cameAfter(winner, *item.local)) {
        throw AppError(QStringLiteral("Файл здесь новее папки с тем же именем на другом устройстве"));
    }
    auto moving = _trash.moveIn(localPathOf(item.path));
    if (!co_await moving) {
        throw AppError(trashRefused());
    }
    ++_result.deleted;
    // The file's entry is still in the index at this point, so makeLocalDir merges its version
    // into that of the folder.
    makeLocalDir(item.path, winner);
}

QCoro::Task<void> IndexedSyncService::runWorker(std::vector<WorkItem>* items, size_t* cursor)
{
    while (!_cancelled && *cursor < items->size()) {
        // The item is taken and the cursor moved on with no co_await in between, so workers that
        // resume on one thread never get the same item.
        const WorkItem item = (*items)[(*cursor)++];
        auto working = withPeer(item, &IndexedSyncService::reconcile);
        co_await working;
    }
}

// Runs STEP for a path against the device that holds its winner (none:
// nothing to do) and notes its failure.
QCoro::Task<void> IndexedSyncService::withPeer(WorkItem item, Step step)
{
    const GlobalEntry winner = _winners[item.path];
    const auto peer = _peersByDevice.constFind(winner.device);
    if (peer == _peersByDevice.constEnd()) {
        co_return;
    }
    // One device that runs out of time would otherwise take every worker
    // in turn, file after file, while the others' files wait.
    if (_tooSlow.contains(winner.device)) {
        noteFailure(item.path, winner.device,
                    QStringLiteral("Устройство отвечает слишком медленно, его файлы — в следующем проходе"));
        co_return;
    }
    try {
        auto stepping = (this->*step)(item, winner, *peer);
        co_await stepping;
    } catch (const HttpClientError& error) {
        // Only a timeout marks the device as slow for the rest of the pass; another error costs
        // just this file. As neither leaves this method, the worker goes on to its next item.
        if (error.kind() == HttpClientError::Kind::Timeout) {
            _tooSlow.insert(winner.device);
        }
        noteFailure(item.path, winner.device, QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        noteFailure(item.path, winner.device, QString::fromUtf8(error.what()));
    }
}

// Settles one file by testing, in this order: no local entry, nothing newer at the peer, same
// content, concurrent changes, and last a winner that plainly follows the local version. Later
// branches rely on the earlier ones having returned.
QCoro::Task<void> IndexedSyncService::reconcile(WorkItem item, GlobalEntry winner, const GlobalPeer* peer)
{
    const IndexEntry& w = winner.entry;
    if (!item.local) {
        if (w.deleted) {
            _index.applyRemoteDelete(item.path, w.version, w.hash);
            co_return;
        }
        // A file inside a folder deleted here counts as deleted with it unless it was modified
        // after that. With the folder deleted at 2000, a file from 1500 gets a tombstone and one
        // from 2500 is fetched.
        if (const auto deletedAt = ancestorTombstoneTime(item.path); deletedAt && *deletedAt >= w.mtimeMs) {
            // The bump puts this deletion ahead of the peer's version, so that it wins there
            // instead of the file coming back.
            _index.applyRemoteDelete(item.path, w.version.bump(_index.deviceKey(), nowMs()), w.hash, w.isDir);
            co_return;
        }
        auto copying = copyFromTwin(item.path, winner);
        if (co_await copying) {
            co_return;
        }
        auto fetching = download(item.path, winner, peer);
        co_await fetching;
        co_return;
    }
    const IndexEntry& l = *item.local;
    const VvOrder order = l.version.compareTo(w.version);
    if (order == VvOrder::equal || order == VvOrder::newer) {
        co_return;
    }
    // Tested before the concurrent case, so the same edit made on two devices joins the versions
    // and leaves no conflict copy.
    if (!l.deleted && !w.deleted && !l.hash.isEmpty() && l.hash == w.hash) {
        _index.mergeVersion(item.path, w.version);
        co_return;
    }
    if (order == VvOrder::concurrent) {
        auto resolving = resolveConflict(item, winner, peer);
        co_await resolving;
        co_return;
    }
    if (w.deleted) {
        if (!keepOnJoin(item.path, winner)) {
            auto deleting = deleteLocally(item.path, winner);
            co_await deleting;
        }
        co_return;
    }
    // Has to finish before the download: if the edit cannot be kept, the exception leaves the
    // local file as it is.
    auto keeping = keepUnindexedEdit(item.path, l);
    co_await keeping;
    auto fetching = download(item.path, winner, peer);
    co_await fetching;
}

QCoro::Task<void> IndexedSyncService::resolveConflict(WorkItem item, GlobalEntry winner, const GlobalPeer* peer)
{
    // The item and the winner are passed by value, so these references point into this coroutine's
    // own frame and stay valid across the awaits.
    const IndexEntry& l = *item.local;
    const IndexEntry& w = winner.entry;
    // The local state stands, and taking in the winner's version makes it the successor of both,
    // so the same conflict does not return.
    if ((l.deleted && w.deleted) || GlobalIndex::laterActionWins(l, _index.deviceKey(), w, winner.device)) {
        _index.mergeVersion(item.path, w.version);
        co_return;
    }
    // A copy is needed only when two live contents compete. If the winner is a deletion, the local
    // file goes to the trash and is kept that way.
    if (!l.deleted && !w.deleted && QFileInfo(localPathOf(item.path)).isFile()) {
        ensureUnchangedSinceScan(item.path);
        auto copying = makeConflictCopy(item.path);
        co_await copying;
    }
    if (w.deleted) {
        if (keepOnJoin(item.path, winner)) {
            co_return;
        }
        auto deleting = deleteLocally(item.path, winner);
        co_await deleting;
    } else {
        auto fetching = download(item.path, winner, peer);
        co_await fetching;
    }
    // The step above recorded the winner's version alone. Adding the local one makes the entry
    // follow both sides: A:2 here and B:3 there become A:2, B:3.
    _index.mergeVersion(item.path, l.version);
}

// Throws when the copy could not be made: the local file must then stay
// as it is.
QCoro::Task<void> IndexedSyncService::makeConflictCopy(QString path)
{
    const QString local = localPathOf(path);
    const QString copy = localPathOf(conflictNameFor(path, _index.deviceKey()));
    // A copy from an earlier conflict on the same file is someone's work
    // too: it goes to the trash, never away for good.
    if (QFileInfo::exists(copy)) {
        auto keeping = _trash.moveIn(copy);
        if (!co_await std::move(keeping)) {
            throw AppError(QStringLiteral("Прежняя копия конфликта не перемещается в корзину"));
        }
    }
    // QFile::copy does not overwrite, so the name has to be free by now.
    if (!QFile::copy(local, copy)) {
        throw AppError(QStringLiteral("Копия конфликта не создаётся: ") + conflictNameFor(path, _index.deviceKey()));
    }
    ++_result.conflicts;
}

// The scan trusts a file whose size and time it already knows; an edit
// that kept both (or that a future time hid) would otherwise be
// overwritten without a trace. A file that no longer holds what its entry
// says is kept as a conflict copy before the winner replaces it.
QCoro::Task<void> IndexedSyncService::keepUnindexedEdit(QString path, IndexEntry local)
{
    const QString file = localPathOf(path);
    if (local.deleted || local.isDir || !QFileInfo(file).isFile()) {
        co_return;
    }
    auto hashing = _hashCache.hashOf(file);
    const std::optional<QString> hash = co_await std::move(hashing);
    // A file that gives no hash counts as changed and is copied too.
    if (hash && *hash == local.hash) {
        co_return;
    }
    auto copying = makeConflictCopy(path);
    co_await copying;
}

QCoro::Task<void> IndexedSyncService::download(QString path, GlobalEntry winner, const GlobalPeer* peer)
{
    const QString local = localPathOf(path);
    // Checked right before the transfer, as the file may have been edited while this item waited
    // for a worker.
    ensureUnchangedSinceScan(path);
    // The parent may be missing, since syncGlobal passes over folders it could not make.
    QDir().mkpath(QFileInfo(local).absolutePath());
    auto fetching = peer->client->download(remoteUrlOf(*peer, path), local, winner.entry.hash, winner.entry.size);
    co_await fetching;
    auto recording = recordDownload(path, winner, local);
    co_await recording;
}

QCoro::Task<void> IndexedSyncService::recordDownload(QString path, GlobalEntry winner, QString local)
{
    ++_result.downloaded;
    // Adds the same winner size that syncGlobal put into the total, so the two figures can meet.
    _doneBytes += winner.entry.size;
    if (_progress) {
        _progress(_doneBytes, _totalBytes);
    }
    auto recording = _index.applyRemoteAsync(path, winner.entry, local);
    co_await recording;
}

// Saves a transfer when the wanted content already lies elsewhere under the root. False means that
// nothing was put in place and the caller should download.
QCoro::Task<bool> IndexedSyncService::copyFromTwin(QString path, GlobalEntry winner)
{
    const IndexEntry& w = winner.entry;
    if (w.hash.isEmpty()) {
        co_return false;
    }
    try {
        const QString local = localPathOf(path);
        for (const QString& twinPath : _pathsByHash.values(w.hash)) {
            // The map dates from the start of the pass. Other workers may have replaced or deleted
            // the twin since, so its current entry is read again.
            const auto twin = _index[twinPath];
            if (!twin || twin->deleted || twin->isDir || twin->hash != w.hash || twin->size != w.size) {
                continue;
            }
            const QString source = localPathOf(twinPath);
            if (!QFileInfo(source).isFile()) {
                continue;
            }
            auto hashing = _hashCache.hashOf(source);
            // The file on disk may differ from its entry, so it must hash to the wanted value
            // before it is copied.
            if (co_await hashing != w.hash) {
                continue;
            }
            // A target that appeared meanwhile throws here and ends in false; the download that
            // follows repeats the check and reports it.
            ensureUnchangedSinceScan(path);
            QDir().mkpath(QFileInfo(local).absolutePath());
            const QString part = FileNameFit::partPathFor(local);
            // A leftover part file would make the copy fail. Copying to a part name and renaming
            // it means the target never shows up half written.
            QFile::remove(part);
            if (!QFile::copy(source, part)) {
                continue;
            }
            std::error_code error;
            std::filesystem::rename(part.toStdString(), local.toStdString(), error);
            if (error) {
                QFile::remove(part);
                continue;
            }
            // Neither the downloaded count nor the progress moves, since nothing was transferred.
            auto recording = _index.applyRemoteAsync(path, w, local);
            co_await recording;
            co_return true;
        }
    } catch (const std::exception&) {
        // Falls back to the download.
    }
    co_return false;
}

// While a join is pending, a peer's deletion does not remove a file that exists here. True tells
// the caller that the index has been updated and nothing is left to do.
bool IndexedSyncService::keepOnJoin(const QString& path, const GlobalEntry& winner)
{
    if (!_joinPending || !QFileInfo::exists(localPathOf(path))) {
        return false;
    }
    _index.reintroduce(path, winner.entry.version);
    return true;
}

QCoro::Task<void> IndexedSyncService::deleteLocally(QString path, GlobalEntry winner)
{
    const QString local = localPathOf(path);
    if (QFileInfo::exists(local)) {
        ensureUnchangedSinceScan(path);
        auto moving = _trash.moveIn(local);
        // The tombstone is written only after the trash has taken the file. A refusal leaves the
        // entry live, so the index does not report a deletion that did not happen.
        if (!co_await moving) {
            throw AppError(trashRefused());
        }
        ++_result.deleted;
    }
    _index.applyRemoteDelete(path, winner.entry.version, QString());
}

std::optional<qint64> IndexedSyncService::ancestorTombstoneTime(const QString& path) const
{
    std::optional<qint64> latest;
    // For "a/b/c.txt" this looks at "a/b" and then "a". A live folder on the way does not stop the
    // climb, and the latest deletion counts.
    for (QString folder = parentOf(path); !folder.isEmpty(); folder = parentOf(folder)) {
        const auto entry = _index[folder];
        if (entry && entry->deleted && entry->isDir) {
            latest = std::max(latest.value_or(entry->deletedAtMs), entry->deletedAtMs);
        }
    }
    return latest;
}

// A file edited while the pass ran is the user's newest work: it is neither
// replaced nor trashed now; the next pass sees the edit and decides.
void IndexedSyncService::ensureUnchangedSinceScan(const QString& path) const
{
    const auto scanned = _scanned.constFind(path);
    const auto now = statPath(QDir(_root).filePath(path), false);
    // Nothing was noted for this path, so it should still be empty; whatever lies there now is new
    // work and must not be overwritten.
    if (scanned == _scanned.constEnd()) {
        if (now) {
            throw AppError(QStringLiteral("Файл появился во время синхронизации"));
        }
        return;
    }
    // An edit that kept both size and time passes this test; for a plain update keepUnindexedEdit
    // compares the content as well.
    if (!now || now->size != scanned->size || now->mtimeMs != scanned->mtimeMs) {
        throw AppError(QStringLiteral("Файл изменился во время синхронизации"));
    }
}

// Joins version histories wherever a peer holds the same state, even if nothing had to be
// transferred. With equal hashes, A:2 here and B:1 there become A:2, B:1, so the two no longer
// count as concurrent.
void IndexedSyncService::mergeConvergedVectors()
{
    // Works on a copy because mergeVersion changes the index during the loop.
    std::vector<IndexEntry> current(_index.entries().begin(), _index.entries().end());
    for (const IndexEntry& entry : current) {
        VersionVector working = entry.version;
        for (const GlobalPeer& peer : _peers) {
            const IndexEntry* theirs = peer.index.files.find(entry.path);
            if (!theirs || theirs->deleted != entry.deleted) {
                continue;
            }
            // An empty hash proves nothing about the content, so files without one are not taken
            // as equal.
            const bool converged =
                (entry.deleted && theirs->deleted) || (entry.isDir && theirs->isDir) ||
                (!entry.isDir && !theirs->isDir && !entry.hash.isEmpty() && entry.hash == theirs->hash);
            if (converged) {
                working = working.merge(theirs->version);
            }
        }
        // Entries that gained nothing are left alone, which spares the index a pointless update.
        if (!(working == entry.version)) {
            _index.mergeVersion(entry.path, working);
        }
    }
}

void IndexedSyncService::noteFailure(const QString& path, const QString& device, const QString& error)
{
    ++_result.failed;
    // A failure on this side, such as a refusal by the trash, comes without a device and shows up
    // only in the overall count.
    if (!device.isEmpty()) {
        ++_result.failuresPerDevice[device];
    }
    // Only the lines are capped, so the failed count can exceed their number.
    if (_result.failureLines.size() < kMaxFailureLines) {
        _result.failureLines << path + QStringLiteral(": ") + error;
    }
}

// Runs on an I/O thread beside the event loop, so it should keep to the root and the clock and
// leave the index and the result alone.
void IndexedSyncService::purgeOldConflictCopies() const
{
    const qint64 cutoff = nowMs() - kConflictCopyLifetimeMs;
    QDirIterator it(_root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Matches the marker anywhere in the name, so copies made on other devices expire here
        // too.
        if (!it.fileName().contains(QLatin1String(".sync-conflict-"))) {
            continue;
        }
        const auto stat = statPath(path, false);
        // Age runs from the last modification, so editing a copy prolongs its life. An expired one
        // is removed for good, not moved to the trash.
        if (stat && stat->isRegular && stat->mtimeMs < cutoff) {
            QFile::remove(path);
        }
    }
}

} // namespace orbvane
