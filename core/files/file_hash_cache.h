#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace orbvane {

class Executors;

struct FileHashCacheOptions {
    // Past this many entries a save first drops the entries of files that
    // are gone, then, when still past it, every entry.
    int maxEntries = 20000;
};

// SHA-256 of file contents, remembered by absolute path, size and
// modification time across runs in "fs_hash_cache.json", so an unchanged
// file is never read twice. Files of 8 MiB and more are hashed on the CPU
// pool; smaller ones on the calling (event-loop) thread, unless the caller
// serves a request and asks for the pool (a listing of many small files
// would otherwise hold every other client).
class FileHashCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kBackgroundThreshold = 8388608;
    static constexpr int kSaveDelayMs = 3000;

    struct Entry {
        qint64 size = 0;
        qint64 mtimeMs = 0;
        QString hash;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    using Options = FileHashCacheOptions;

    enum class Place { bySize, pool };

    // `stateDir` is the application support folder holding the cache file;
    // `executors` (the run's workers) must outlive the cache.
    FileHashCache(QString stateDir, Executors& executors, Options options = {}, QObject* parent = nullptr);
    ~FileHashCache() override;

    // None when the path is not a regular file or cannot be read.
    QCoro::Task<std::optional<QString>> hashOf(QString path, Place place = Place::bySize);

    // The workers the cache hashes on; the folder index walks on them too.
    Executors& executors() { return _executors; }

    // Saves now when anything is unsaved (cancels the pending save).
    void flush();
    bool isSavePending() const { return _saveTimer.isActive(); }
    void setSaveDelayMs(int ms) { _saveTimer.setInterval(ms); }

    QString filePath() const;
    std::optional<Entry> entry(const QString& path);
    qsizetype size();

    // How many contents were hashed, on the event loop and on a worker.
    int inlineHashCount() const { return _inlineHashes; }
    int backgroundHashCount() const { return _backgroundHashes; }
    // Runs after a content was hashed and before it is checked against the
    // file again; tests change the file here.
    void setAfterHashHook(std::function<void(const QString& path)> hook) { _afterHash = std::move(hook); }

private:
    void ensureLoaded();
    void markDirty();
    void save();
    void put(const QString& path, Entry entry);

    QString _stateDir;
    Executors& _executors;
    Options _options;
    bool _loaded = false;
    bool _dirty = false;
    QHash<QString, Entry> _entries;
    QStringList _order;
    QTimer _saveTimer;
    int _inlineHashes = 0;
    int _backgroundHashes = 0;
    std::function<void(const QString&)> _afterHash;
};

} // namespace orbvane
