#pragma once

#include "core/files/index_entry_map.h"
#include "core/files/remote_index.h"
#include "core/files/st_ignore.h"
#include "core/util/task_chain.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

namespace orbvane {

class Clock;
class FileHashCache;

struct FolderIndexOptions {
    // The application support folder; empty means the standard one.
    QString stateDir;
    // Must outlive the index; none means the system clock.
    const Clock* clock = nullptr;
    int saveDelayMs = 3000;
};

// The index of one shared folder: every file and folder below the root with
// size, time, content hash and version vector, and a tombstone for each
// deleted path. It is this device's half of the version-vector sync, kept in
// "fs_index_<device>.json" in the application support folder and written
// 3 s after the last change. Lives on the event loop.
class FolderIndex : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kTombstoneLifetimeMs = 2592000000; // 30 days
    static constexpr int kSaveDelayMs = 3000;
    static inline const QString kScanPlace = QStringLiteral("FolderIndex.scan");

    using Options = FolderIndexOptions;

    // `hashCache` (the run's one cache) must outlive the index.
    FolderIndex(QString deviceKey, QString root, FileHashCache& hashCache, Options options = {},
                QObject* parent = nullptr);
    ~FolderIndex() override;

    const QString& deviceKey() const { return _deviceKey; }
    const QString& root() const { return _root; }
    qint64 version() const { return _version; }
    bool deletionsSuppressed() const { return _deletionsSuppressed; }
    bool isDirty() const { return _dirty; }
    bool isSavePending() const { return _saveTimer.isActive(); }
    // The index file; known once the index has loaded.
    QString filePath() const { return _filePath; }
    // Where the index of a device key lives in a state folder.
    static QString indexFilePath(const QString& stateDir, const QString& deviceKey);

    QCoro::Task<void> load();
    // Brings the index in line with the disk; true when anything changed.
    // Scans run one after another: a call made while one runs starts its
    // own walk once that one has ended.
    QCoro::Task<bool> scan();

    const IndexEntryMap& entries() const { return _entries; }
    std::vector<IndexEntry> live() const;
    std::optional<IndexEntry> operator[](const QString& path) const;
    bool isIgnoredPath(const QString& relativePath) const;
    // The path below the root, "/"-separated; none outside the root.
    std::optional<QString> relativePathOf(const QString& absolutePath) const;

    nlohmann::ordered_json toWire(bool includeDirs) const;
    // What the wire form is made of, copied (much cheaper than building
    // it), so that a large index is serialised off the loop.
    struct WireSource {
        std::vector<IndexEntry> entries;
        QString deviceKey;
        qint64 version = 0;
        bool includeDirs = false;
        nlohmann::ordered_json toWire() const;
    };
    WireSource wireSource(bool includeDirs) const;
    // None unless an object with "v" 1 or 2 and a "files" array; throws
    // IndexFormatError when an entry holds a value of the wrong type.
    // Entries whose counters run more than a day ahead of NOW_MS are
    // dropped as malformed: the device could never edit past them.
    static std::optional<RemoteIndex> parseWire(const nlohmann::ordered_json& wire,
                                                qint64 nowMs = QDateTime::currentMSecsSinceEpoch());

    void applyRemoteDelete(const QString& path, const VersionVector& version, const QString& hash = QString(),
                           bool isDir = false);
    QCoro::Task<void> applyRemoteAsync(QString path, IndexEntry winning, QString localFile);
    void mergeVersion(const QString& path, const VersionVector& version);
    // Replaces the path's entry as a whole (a folder the sync created).
    void putEntry(IndexEntry entry);
    void reintroduce(const QString& path, const VersionVector& version);
    void seedTombstone(const QString& path, bool isDir = false);
    void gcTombstones();

    QCoro::Task<void> flush();
    QCoro::Task<void> reset();
    // Deletes index files of the state folder that belong to no root;
    // answers how many.
    static QCoro::Task<int> sweepRootlessIndexes(QString stateDir = QString());

    // The note written when a scan's walk failed.
    static QString walkFailureNote(const QString& root, const QString& error);

Q_SIGNALS:
    // A scan could not list a folder and recorded no deletions. `osError`
    // is the system's error code (EMFILE/ENFILE when descriptors ran out);
    // `note` is the text for the error log, `place` "FolderIndex.scan".
    void walkFailed(const QString& error, int osError, const QString& note, const QString& place);

private:
    qint64 nowMs() const;
    void refreshRules();
    qint64 saneMtime(qint64 fileMs, const IndexEntry* old, qint64 size) const;
    QCoro::Task<bool> scanOnce();
    // The sync changed PATH's entry: a scan under way leaves it as it is.
    void changedOutsideScan(const QString& path);
    void touch();
    void save();

    QString _deviceKey;
    QString _root;
    FileHashCache& _hashCache;
    Options _options;
    IndexEntryMap _entries;
    StIgnore _rules;
    std::optional<qint64> _rulesMtime;
    bool _rulesReadOnce = false;
    qint64 _version = 0;
    bool _deletionsSuppressed = false;
    bool _loaded = false;
    bool _dirty = false;
    QString _filePath;
    QTimer _saveTimer;
    TaskChain _scans;
    bool _scanning = false;
    // Entries the sync set while the running scan's walk was already done:
    // what that walk saw of them is older than what they hold now.
    QSet<QString> _changedDuringScan;
};

} // namespace orbvane
