#pragma once

#include "core/files/file_stat.h"
#include "core/files/file_trash.h"
#include "core/files/global_index.h"
#include "core/files/global_peer.h"
#include "core/fileserver/indexed_sync_result.h"

#include <QCoroTask>
#include <QHash>
#include <QMultiHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace orbvane {

class Clock;
class FileHashCache;
class FolderIndex;

// One pull pass of the version-vector sync: brings the shared root in line
// with the winners over this device's index and every peer's, with four
// transfers at a time, and leaves merged vectors behind so converged paths
// cost nothing next time. Lives for one pass on the event loop.
class IndexedSyncService {
public:
    using Progress = std::function<void(qint64 done, qint64 total)>;

    static constexpr int kWorkers = 4;
    static constexpr int kMaxFailureLines = 50;
    static constexpr qint64 kConflictCopyLifetimeMs = 2592000000; // 30 days

    // `index`, `hashCache` and `clock` must outlive the pass; without a
    // trash, one over the index's root keeps deletions for 3 days.
    IndexedSyncService(bool joinPending, FolderIndex& index, FileHashCache& hashCache,
                       std::optional<FileTrash> trash = std::nullopt, const Clock* clock = nullptr);

    QCoro::Task<IndexedSyncResult> syncGlobal(QString root, Progress progress, std::vector<GlobalPeer> peers);
    // The workers take no further file; the pass then fails instead of
    // finishing its bookkeeping.
    void cancel() { _cancelled = true; }

    static QString conflictNameFor(const QString& path, const QString& deviceKey);

private:
    enum class DirOp { none, mkdirLocal, rmLocal };

    struct WorkItem {
        QString path;
        std::optional<IndexEntry> local;
    };

    qint64 nowMs() const;
    QString localPathOf(const QString& path) const;
    QUrl remoteUrlOf(const GlobalPeer& peer, const QString& path) const;
    DirOp planFolder(const QString& path, const std::optional<IndexEntry>& local, const GlobalEntry& winner);
    void makeLocalDir(const QString& path, const GlobalEntry& winner);
    QCoro::Task<void> deleteLocalDir(QString path, GlobalEntry winner);
    bool onlyIgnoredIn(const QString& path) const;
    QCoro::Task<bool> emptyOfIgnoredOnly(QString path);
    bool cameAfter(const GlobalEntry& winner, const IndexEntry& local) const;
    // The steps take their peer as a pointer into `_peers`, which outlives
    // every step of the pass: a copy would carry the peer's whole index
    // along with each file.
    QCoro::Task<void> replaceFolderWithFile(WorkItem item, GlobalEntry winner, const GlobalPeer* peer);
    QCoro::Task<void> replaceFileWithFolder(WorkItem item, GlobalEntry winner, const GlobalPeer* peer);
    using Step = QCoro::Task<void> (IndexedSyncService::*)(WorkItem, GlobalEntry, const GlobalPeer*);

    QCoro::Task<void> runWorker(std::vector<WorkItem>* items, size_t* cursor);
    QCoro::Task<void> withPeer(WorkItem item, Step step);
    QCoro::Task<void> reconcile(WorkItem item, GlobalEntry winner, const GlobalPeer* peer);
    QCoro::Task<void> resolveConflict(WorkItem item, GlobalEntry winner, const GlobalPeer* peer);
    QCoro::Task<void> makeConflictCopy(QString path);
    QCoro::Task<void> keepUnindexedEdit(QString path, IndexEntry local);
    QCoro::Task<void> download(QString path, GlobalEntry winner, const GlobalPeer* peer);
    QCoro::Task<void> recordDownload(QString path, GlobalEntry winner, QString local);
    QCoro::Task<bool> copyFromTwin(QString path, GlobalEntry winner);
    QCoro::Task<void> deleteLocally(QString path, GlobalEntry winner);
    bool keepOnJoin(const QString& path, const GlobalEntry& winner);
    std::optional<qint64> ancestorTombstoneTime(const QString& path) const;
    void ensureUnchangedSinceScan(const QString& path) const;
    void mergeConvergedVectors();
    void noteFailure(const QString& path, const QString& device, const QString& error);
    void purgeOldConflictCopies() const;

    bool _joinPending;
    FolderIndex& _index;
    FileHashCache& _hashCache;
    FileTrash _trash;
    const Clock* _clock;

    QString _root;
    QString _canonicalRoot;
    Progress _progress;
    std::vector<GlobalPeer> _peers;
    QHash<QString, const GlobalPeer*> _peersByDevice;
    QHash<QString, GlobalEntry> _winners;
    QHash<QString, FileStat> _scanned;
    QMultiHash<QString, QString> _pathsByHash;
    // Devices whose transfer ran out of time in this pass.
    QSet<QString> _tooSlow;
    IndexedSyncResult _result;
    qint64 _totalBytes = 0;
    qint64 _doneBytes = 0;
    bool _cancelled = false;
};

} // namespace orbvane
