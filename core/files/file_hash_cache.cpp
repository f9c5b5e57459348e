/*
 * Answers content hashes from a table keyed by path and backed by a JSON file, which is read on
 * first use rather than at construction. A miss hashes the file on the calling thread or on the
 * pool, and the result is stored only if size and time held still meanwhile. Storing a new hash
 * restarts a single-shot timer that writes the whole table; flush() does that write at once.
 * _entries answers lookups while _order holds the same paths for writing, so the two must change
 * together.
 */
#include "core/files/file_hash_cache.h"

#include "core/concurrency/executors.h"
#include "core/files/content_hash.h"
#include "core/files/file_stat.h"
#include "core/util/atomic_file.h"
#include "core/util/format_error.h"

#include <QDir>
#include <QFile>

#include <QCoroFuture>

#include <nlohmann/json.hpp>

namespace orbvane {

using json = nlohmann::ordered_json;

FileHashCache::FileHashCache(QString stateDir, Executors& executors, Options options, QObject* parent)
    : QObject(parent), _stateDir(std::move(stateDir)), _executors(executors), _options(options)
{
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(kSaveDelayMs);
    connect(&_saveTimer, &QTimer::timeout, this, &FileHashCache::save);
}

// Nothing is written here, so flush() must run first for entries still waiting on the timer to
// reach the disk.
FileHashCache::~FileHashCache() = default;

QString FileHashCache::filePath() const
{
    return _stateDir + QStringLiteral("/fs_hash_cache.json");
}

std::optional<FileHashCache::Entry> FileHashCache::entry(const QString& path)
{
    ensureLoaded();
    const auto it = _entries.constFind(path);
    if (it == _entries.cend())
        return std::nullopt;
    return *it;
}

qsizetype FileHashCache::size()
{
    ensureLoaded();
    return _entries.size();
}

QCoro::Task<std::optional<QString>> FileHashCache::hashOf(QString path, Place place)
{
    const auto before = statPath(path);
    if (!before || !before->isRegular)
        co_return std::nullopt;
    ensureLoaded();
    if (const auto it = _entries.constFind(path);
        it != _entries.cend() && it->size == before->size && it->mtimeMs == before->mtimeMs)
        co_return it->hash;

    std::optional<QString> hash;
    // Asked for by size, a file of 8,388,607 bytes is hashed here and one of 8,388,608 goes to the
    // pool; Place::pool sends both there.
    if (place == Place::bySize && before->size < kBackgroundThreshold) {
        ++_inlineHashes;
        hash = sha256HexOfFile(path);
    } else {
        ++_backgroundHashes;
        // Named, not a temporary: g++ 12 can destroy temporaries of a
        // co_await expression twice.
        QFuture<std::optional<QString>> job = _executors.runCpu([path] { return sha256HexOfFile(path); });
        hash = co_await job;
    }
    if (!hash)
        co_return std::nullopt;
    if (_afterHash)
        _afterHash(path);
    // A file that changed while it was read gets its answer but no entry.
    const auto after = statPath(path);
    if (after && after->size == before->size && after->mtimeMs == before->mtimeMs) {
        put(path, Entry{.size = before->size, .mtimeMs = before->mtimeMs, .hash = *hash});
        markDirty();
    }
    co_return hash;
}

void FileHashCache::put(const QString& path, Entry entry)
{
    // An updated path keeps its first place in _order, so no path is listed twice.
    if (!_entries.contains(path))
        _order.append(path);
    _entries.insert(path, std::move(entry));
}

void FileHashCache::ensureLoaded()
{
    if (_loaded)
        return;
    // Set before the read, so that a missing or unusable file is tried once and the cache then
    // starts empty.
    _loaded = true;
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    try {
        const json doc = json::parse(file.readAll().toStdString());
        if (!doc.is_object() || doc.value("v", json()) != 1 || !doc.contains("e") || !doc["e"].is_object())
            return;
        for (const auto& [key, value] : doc["e"].items()) {
            if (!value.is_array() || value.size() != 3)
                continue;
            if (!value[0].is_number() || !value[1].is_number() || !value[2].is_string())
                throw FormatError(QStringLiteral("cache entry of the wrong type"));
            put(QString::fromStdString(key), Entry{.size = value[0].get<qint64>(),
                                                   .mtimeMs = value[1].get<qint64>(),
                                                   .hash = QString::fromStdString(value[2].get<std::string>())});
        }
    } catch (const std::exception&) {
        // Entries put before the exception are dropped too, so a half-read table is never used.
        _entries.clear();
        _order.clear();
    }
}

void FileHashCache::markDirty()
{
    _dirty = true;
    // Starting a running timer restarts it: with changes at 0 and 2 seconds, the default delay
    // saves at 5 seconds.
    _saveTimer.start();
}

void FileHashCache::flush()
{
    _saveTimer.stop();
    save();
}

void FileHashCache::save()
{
    if (!_dirty || !_loaded)
        return;
    _dirty = false;
    if (_entries.size() > _options.maxEntries) {
        QStringList kept;
        for (const QString& path : std::as_const(_order)) {
            if (QFileInfo::exists(path))
                kept.append(path);
            else
                _entries.remove(path);
        }
        _order = kept;
        // With a limit of 20,000 and 20,001 entries, one vanished file brings the count to 20,000
        // and the rest stay; if none vanished, the table is emptied.
        if (_entries.size() > _options.maxEntries) {
            _entries.clear();
            _order.clear();
        }
    }
    json entries = json::object();
    for (const QString& path : std::as_const(_order)) {
        // operator[] would add a blank entry for an unknown path, so each path in _order needs its
        // entry in _entries.
        const Entry& e = _entries[path];
        entries[path.toStdString()] = json::array({e.size, e.mtimeMs, e.hash.toStdString()});
    }
    json doc = json::object();
    doc["v"] = 1;
    doc["e"] = std::move(entries);
    writeFileAtomically(filePath(), QByteArray::fromStdString(doc.dump()));
}

} // namespace orbvane
