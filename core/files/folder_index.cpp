/*
 * Keeps a record of what a shared folder holds and turns differences between that record and the
 * disk into new versions and tombstones for the sync. A scan loads the saved index, walks the root
 * on a worker, then compares and hashes on the event loop in short slices. Sync results enter
 * through separate setters, which may run while a scan is suspended; those paths are noted so that
 * the older walk does not overwrite them. Changes end in touch(), which raises the index version
 * and starts the delayed save. load() must have run before anything can be saved, since it sets
 * the file path.
 */
#include "core/files/folder_index.h"

#include "core/concurrency/executors.h"
#include "core/files/bounded_json.h"
#include "core/files/builtin_ignore.h"
#include "core/files/file_hash_cache.h"
#include "core/files/file_stat.h"
#include "core/files/folder_walk.h"
#include "core/files/index_number.h"
#include "core/files/upload_temp_files.h"
#include "core/util/atomic_file.h"
#include "core/util/clock.h"
#include "core/util/path_confinement.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>

#include <QCoroFuture>
#include <QCoroTimer>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>

namespace orbvane {

using json = nlohmann::ordered_json;

namespace {

// Checked between items only, so a single item can take longer than this before the loop gets its
// turn.
constexpr qint64 kScanSliceMs = 20;

QString defaultStateDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// The device key is opaque text from elsewhere; it must not steer the file
// name out of the state folder.
QString fileNameSafe(const QString& key)
{
    // "%" is escaped as well, which keeps different keys in different files: "a/b" becomes
    // "a%2Fb", while a key that already reads "a%2Fb" becomes "a%252Fb".
    QString out;
    for (const QChar c : key) {
        if (c == QLatin1Char('%') || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0))
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

// The index file holds no object of more keys than a version vector may
// have; one key over that still shows such a vector as too large.
std::optional<json> parseIndexFile(const QByteArray& bytes)
{
    return parseBoundedJson(bytes, VersionVector::kMaxKeys + 1);
}

// Answers false for a file that cannot be opened or parsed, or has another format number, so the
// sweep deletes only what it has positively recognised.
bool isRootlessIndex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const auto doc = parseIndexFile(file.readAll());
    if (!doc || !doc->is_object() || doc->value("v", json()) != 1)
        return false;
    return !doc->contains("root") || (*doc)["root"] == "";
}

} // namespace

FolderIndex::FolderIndex(QString deviceKey, QString root, FileHashCache& hashCache, Options options, QObject* parent)
    : QObject(parent), _deviceKey(std::move(deviceKey)), _root(std::move(root)), _hashCache(hashCache),
      _options(std::move(options))
{
    if (_options.stateDir.isEmpty())
        _options.stateDir = defaultStateDir();
    // Single shot, and started again by each touch(): a run of changes ends in one write, once the
    // delay has passed without another change.
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(_options.saveDelayMs);
    connect(&_saveTimer, &QTimer::timeout, this, &FolderIndex::save);
}

// Nothing is written here. A change still waiting for the timer reaches the disk only if flush()
// ran before.
FolderIndex::~FolderIndex() = default;

QString FolderIndex::indexFilePath(const QString& stateDir, const QString& deviceKey)
{
    return stateDir + QStringLiteral("/fs_index_") + fileNameSafe(deviceKey) + QStringLiteral(".json");
}

qint64 FolderIndex::nowMs() const
{
    static const SystemClock systemClock;
    return (_options.clock ? _options.clock : &systemClock)->nowMs();
}

QString FolderIndex::walkFailureNote(const QString& root, const QString& error)
{
    return QStringLiteral("Обход папки оборвался ошибкой чтения каталога, удаления в этом проходе не рассылаем: ") +
           root + QStringLiteral(" (") + error + QStringLiteral(")");
}

QCoro::Task<void> FolderIndex::load()
{
    if (_loaded)
        co_return;
    // Set before the file is read, so a missing or broken file is not tried again and later calls
    // return at once.
    _loaded = true;
    _filePath = indexFilePath(_options.stateDir, _deviceKey);
    QFile file(_filePath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        co_return;
    try {
        const auto parsed = parseIndexFile(file.readAll());
        if (!parsed || !parsed->is_object() || parsed->value("v", json()) != 1)
            co_return;
        const json& doc = *parsed;
        const json root = doc.value("root", json(""));
        if (!root.is_string() || QString::fromStdString(root.get<std::string>()) != _root) {
            // Another folder's entries; the next save replaces the file.
            _entries.clear();
            _version = 0;
            co_return;
        }
        const json version = doc.value("version", json(0));
        _version = indexNumber(version).value_or(0);
        if (doc.contains("files") && doc["files"].is_array()) {
            // A counter a peer pushed far ahead before such counters were
            // refused goes too: the file is indexed afresh.
            const qint64 latest = nowMs() + VersionVector::kMaxCounterLeadMs;
            for (const json& element : doc["files"]) {
                // An entry that throws here ends the whole load, not just its own reading.
                if (auto entry = IndexEntry::fromJson(element, latest))
                    _entries.put(std::move(*entry));
            }
        }
    } catch (const std::exception&) {
        // Entries taken in before the failure go too, so a half-read index is not used; the next
        // scan records the files on disk afresh.
        _entries.clear();
        _version = 0;
    }
}

void FolderIndex::refreshRules()
{
    const auto mtime = StIgnore::mtimeMsOfRoot(_root);
    // Without the flag, a root that has no rules file would match the initial empty time on the
    // very first call and the rules would not be set here.
    if (_rulesReadOnce && mtime == _rulesMtime)
        return;
    _rules = mtime ? StIgnore::loadFromRoot(_root) : StIgnore::empty();
    _rulesMtime = mtime;
    _rulesReadOnce = true;
}

bool FolderIndex::isIgnoredPath(const QString& relativePath) const
{
    return isBuiltInIgnored(relativePath) || _rules.ignored(relativePath);
}

std::optional<QString> FolderIndex::relativePathOf(const QString& absolutePath) const
{
    auto rel = PathConfinement::relativePath(_root, absolutePath);
    if (rel)
        rel->replace(QLatin1Char('\\'), QLatin1Char('/'));
    return rel;
}

qint64 FolderIndex::saneMtime(qint64 fileMs, const IndexEntry* old, qint64 size) const
{
    // A time in the future is replaced by the present. The stored time is reused while the size is
    // the same, or every scan would produce a new "now" and hash the file again: a file stamped
    // 5000 and scanned at 1000 is stored as 1000, and the scan at 2000 gets 1000 back and skips
    // it.
    const qint64 now = nowMs();
    if (fileMs <= now)
        return fileMs;
    if (old && !old->deleted && old->size == size && old->mtimeMs <= now)
        return old->mtimeMs;
    return now;
}

QCoro::Task<bool> FolderIndex::scan()
{
    // Two scans at once would each end on a walk the other has outdated:
    // the older one would tombstone a file the newer one found, or bring
    // back one it saw deleted.
    bool changed = false;
    // The task writes into a variable of this coroutine, so it has to be awaited to its end before
    // that variable is read or goes away.
    auto running = _scans.run([this, &changed]() -> QCoro::Task<void> {
        auto scanning = scanOnce();
        changed = co_await std::move(scanning);
    });
    co_await std::move(running);
    co_return changed;
}

// The setters call this before they put their entry. The path must be relative to the root,
// spelled as the walk spells it, or the scan will not recognise it. Outside a scan there is
// nothing to protect and nothing is noted.
void FolderIndex::changedOutsideScan(const QString& path)
{
    if (_scanning)
        _changedDuringScan.insert(path);
}

QCoro::Task<bool> FolderIndex::scanOnce()
{
    auto loading = load();
    co_await std::move(loading);
    _scanning = true;
    // Runs on the early return for a missing root and on an exception too; a flag left set would
    // let the noted paths pile up and shield them from the next scan.
    const auto scanEnded = qScopeGuard([this] {
        _scanning = false;
        _changedDuringScan.clear();
    });
    refreshRules();
    const auto rootStat = statPath(_root);
    // A root that is gone, such as an unmounted disk, ends the scan before any entry is compared,
    // so its files do not become tombstones.
    if (!rootStat || !rootStat->isDir)
        co_return false;

    // The job takes copies of the root and the rules and touches no member, because it runs on
    // another thread than the index.
    const StIgnore rules = _rules;
    auto walkJob = [root = _root, rules]() {
        // The walk passes every upload file anyway: an upload that died with
        // its server leaves one, and the scan is where it is noticed.
        QStringList uploadFiles;
        const std::function<bool(const QString&)> skip = [&rules, &uploadFiles](const QString& rel) {
            // The name after the last slash: for "docs/x" the slash is at 4 and the name starts at
            // 5; without a slash the search gives -1 and the name starts at 0.
            if (UploadTempFiles::isTempName(QStringView(rel).mid(rel.lastIndexOf(QLatin1Char('/')) + 1)))
                uploadFiles.append(rel);
            return isBuiltInIgnored(rel) || rules.ignored(rel);
        };
        // Everything below the trash, a hidden folder or a nested capture
        // folder is ignored as well, so those are not entered at all.
        const std::function<bool(const QString&)> prune = [](const QString& rel) {
            return isBuiltInIgnored(rel) && !rel.endsWith(QLatin1String(".part"));
        };
        WalkResult walk = walkFolder(root, skip, prune);
        // Done after the walk has ended, so that files are not removed from a folder still being
        // listed.
        for (const QString& rel : std::as_const(uploadFiles))
            UploadTempFiles::removeIfStale(root + QLatin1Char('/') + rel, UploadTempFiles::kStaleAfterSecs);
        return walk;
    };
    QFuture<WalkResult> walking = _hashCache.executors().runIo(walkJob);
    // The loop runs on while the worker walks, so from here on the sync may change entries that
    // the walk result knows only in their older state.
    const WalkResult walk = co_await walking;

    bool changed = false;
    QSet<QString> seen;
    seen.reserve(qsizetype(walk.items.size()));
    QElapsedTimer slice;
    slice.start();
    for (const WalkItem& item : walk.items) {
        // Hashing many small files inline would freeze the app on a first
        // scan; let the event loop breathe between slices of work.
        if (slice.elapsed() >= kScanSliceMs) {
            auto pause = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await std::move(pause);
            slice.restart();
        }
        // Noted before the checks below: an unreadable file is still there, and leaving it out
        // would turn it into a tombstone at the end.
        seen.insert(item.relativePath);
        if (item.unreadable || _changedDuringScan.contains(item.relativePath))
            continue;
        const IndexEntry* current = _entries.find(item.relativePath);
        // A copy, because the await for the hash lets other code change the map and could leave
        // the pointer dangling.
        const std::optional<IndexEntry> old = current ? std::optional<IndexEntry>(*current) : std::nullopt;
        if (item.isDir) {
            if (!old || old->deleted || !old->isDir) {
                IndexEntry e;
                e.path = item.relativePath;
                e.isDir = true;
                // A folder seen for the first time starts with an empty vector. One that takes the
                // place of a tombstone or a file builds on that entry's vector and bumps it, so
                // that it counts as newer.
                e.version = old ? old->version.bump(_deviceKey, nowMs()) : VersionVector::empty();
                _entries.put(std::move(e));
                changed = true;
            }
            continue;
        }
        const qint64 mtime = saneMtime(item.mtimeMs, old ? &*old : nullptr, item.size);
        // Same size and time are taken as same content, which spares the hashing of unchanged
        // files.
        if (old && !old->deleted && !old->isDir && old->size == item.size && old->mtimeMs == mtime)
            continue;
        auto hashing = _hashCache.hashOf(item.absolutePath);
        const QString hash = (co_await std::move(hashing)).value_or(QString());
        // Asked a second time because the sync may have set this very path while the hash was
        // being computed.
        if (_changedDuringScan.contains(item.relativePath))
            continue;
        IndexEntry e;
        e.path = item.relativePath;
        e.size = item.size;
        e.mtimeMs = mtime;
        e.hash = hash;
        // An empty hash means that the content could not be read and proves nothing, so it does
        // not count as a match and the version is bumped.
        if (old && !old->deleted && !hash.isEmpty() && hash == old->hash) {
            // Only the metadata moved: not a new version.
            e.version = old->version;
            e.isDir = old->isDir;
        } else {
            e.version = (old ? old->version : VersionVector::empty()).bump(_deviceKey, nowMs());
        }
        _entries.put(std::move(e));
        changed = true;
    }

    // Must come before the search for vanished paths. The walk skips ignored paths, so a file that
    // a new rule covers is missing from the seen set and would be sent to the peers as a deletion.
    // Here its entry is simply dropped, tombstones included.
    if (_entries.removeIf([this](const IndexEntry& e) { return isIgnoredPath(e.path); }) > 0)
        changed = true;

    if (walk.error) {
        // Something could not be listed: what looks vanished may only be
        // unreadable, so nothing becomes a tombstone in this pass.
        Q_EMIT walkFailed(*walk.error, walk.errorCode, walkFailureNote(_root, *walk.error), kScanPlace);
    } else {
        qsizetype liveCount = 0;
        // Collected first and changed afterwards, so that the map is not altered while it is
        // iterated.
        std::vector<QString> vanished;
        for (const IndexEntry& e : _entries) {
            if (e.deleted)
                continue;
            ++liveCount;
            if (!seen.contains(e.path) && !_changedDuringScan.contains(e.path))
                vanished.push_back(e.path);
        }
        const qsizetype v = qsizetype(vanished.size());
        // All three conditions must hold. With 200 live entries, 195 vanished and 5 items seen,
        // 195 > 100, 390 > 200 and 5 < 10, so the deletions are held back. With 160 vanished and
        // 40 seen they go through. Held-back entries stay live, and the next scan judges them
        // again.
        if (v > 100 && 2 * v > liveCount && seen.size() < 10) {
            // Nearly everything vanished at once: more likely an unmounted or
            // swapped folder than a real mass deletion.
            _deletionsSuppressed = true;
        } else {
            _deletionsSuppressed = false;
            const qint64 now = nowMs();
            for (const QString& path : vanished) {
                IndexEntry e = *_entries.find(path);
                // Bumped on top of the entry's own history, so that peers holding the last version
                // see the deletion as its successor.
                e.version = e.version.bump(_deviceKey, now);
                e.deleted = true;
                e.deletedAtMs = now;
                _entries.put(std::move(e));
                changed = true;
            }
        }
    }
    // One step of the index version for the whole scan, however many entries changed.
    if (changed)
        touch();
    co_return changed;
}

std::vector<IndexEntry> FolderIndex::live() const
{
    std::vector<IndexEntry> out;
    for (const IndexEntry& e : _entries) {
        if (!e.deleted)
            out.push_back(e);
    }
    return out;
}

// Hands out a copy, which stays valid when the map changes later.
std::optional<IndexEntry> FolderIndex::operator[](const QString& path) const
{
    const IndexEntry* e = _entries.find(path);
    return e ? std::optional<IndexEntry>(*e) : std::nullopt;
}

json FolderIndex::toWire(bool includeDirs) const
{
    return wireSource(includeDirs).toWire();
}

FolderIndex::WireSource FolderIndex::wireSource(bool includeDirs) const
{
    WireSource source;
    source.entries.reserve(static_cast<size_t>(_entries.size()));
    // Tombstones are included, since peers learn of deletions from them. Without folders, the
    // tombstones of folders are left out as well.
    for (const IndexEntry& e : _entries) {
        if (includeDirs || !e.isDir)
            source.entries.push_back(e);
    }
    source.deviceKey = _deviceKey;
    source.version = _version;
    source.includeDirs = includeDirs;
    return source;
}

// Reads only its own copied members, never the index, and can therefore run on a worker.
json FolderIndex::WireSource::toWire() const
{
    json files = json::array();
    for (const IndexEntry& e : entries)
        files.push_back(e.toJson());
    json wire = json::object();
    // 2 says that folders may be among the entries, 1 that they were left out; parseWire() accepts
    // both.
    wire["v"] = includeDirs ? 2 : 1;
    wire["device"] = deviceKey.toStdString();
    wire["version"] = version;
    wire["files"] = std::move(files);
    return wire;
}

std::optional<RemoteIndex> FolderIndex::parseWire(const json& wire, qint64 nowMs)
{
    if (!wire.is_object() || !wire.contains("v") || !(wire["v"] == 1 || wire["v"] == 2) || !wire.contains("files") ||
        !wire["files"].is_array())
        return std::nullopt;
    RemoteIndex remote;
    // Only "v" and "files" are required. A missing or unusable version becomes 0, and the device
    // is left unset unless it is a string.
    if (wire.contains("version"))
        remote.version = indexNumber(wire["version"]).value_or(0);
    if (wire.contains("device") && wire["device"].is_string())
        remote.device = QString::fromStdString(wire["device"].get<std::string>());
    if (wire.contains("enc"))
        remote.enc = wire["enc"] == 1 || wire["enc"] == true;
    const qint64 latest = nowMs + VersionVector::kMaxCounterLeadMs;
    for (const json& element : wire["files"]) {
        if (auto entry = IndexEntry::fromJson(element, latest))
            remote.files.put(std::move(*entry));
    }
    return remote;
}

void FolderIndex::applyRemoteDelete(const QString& path, const VersionVector& version, const QString& hash, bool isDir)
{
    IndexEntry e;
    e.path = path;
    e.hash = hash;
    // The peer's vector is taken over without a bump: this device follows the deletion and makes
    // no edit of its own. The time of deletion is local, so the tombstone's lifetime counts from
    // its arrival here.
    e.version = version;
    e.deleted = true;
    e.deletedAtMs = nowMs();
    e.isDir = isDir;
    changedOutsideScan(path);
    _entries.put(std::move(e));
    touch();
}

// Expects the file to be in place already. Time and size are recorded as the disk reports them
// after the time was set, so the next scan finds them equal and neither hashes the file nor gives
// it a new version. If the file is missing, the index stays as it was.
QCoro::Task<void> FolderIndex::applyRemoteAsync(QString path, IndexEntry winning, QString localFile)
{
    if (winning.mtimeMs > 0) {
        // The access time is left alone. The modification time is split into seconds and
        // nanoseconds: 1700000000123 ms gives 1700000000 s and 123000000 ns.
        const struct timespec times[2] = {{0, UTIME_OMIT},
                                          {time_t(winning.mtimeMs / 1000), long(winning.mtimeMs % 1000) * 1000000}};
        ::utimensat(AT_FDCWD, localFile.toUtf8().constData(), times, 0);
    }
    const auto st = statPath(localFile);
    if (!st)
        co_return;
    IndexEntry e;
    e.path = path;
    e.size = st->size;
    // Capped at the present just as saneMtime() does, or a time in the future would look like a
    // change in the next scan.
    e.mtimeMs = std::min(st->mtimeMs, nowMs());
    e.hash = winning.hash;
    e.version = winning.version;
    changedOutsideScan(path);
    _entries.put(std::move(e));
    touch();
}

void FolderIndex::mergeVersion(const QString& path, const VersionVector& version)
{
    const IndexEntry* current = _entries.find(path);
    if (!current)
        return;
    IndexEntry e = *current;
    // No bump: the entry learns what the other side has seen without claiming a new edit. An
    // unknown path is left unknown.
    e.version = e.version.merge(version);
    changedOutsideScan(path);
    _entries.put(std::move(e));
    touch();
}

void FolderIndex::putEntry(IndexEntry entry)
{
    // Has to precede the move below, which may leave the path empty.
    changedOutsideScan(entry.path);
    _entries.put(std::move(entry));
    touch();
}

void FolderIndex::reintroduce(const QString& path, const VersionVector& version)
{
    const IndexEntry* current = _entries.find(path);
    if (!current || current->deleted)
        return;
    IndexEntry e = *current;
    // Merged first and bumped after, so the result is newer than both the local entry and the
    // given version and wins over either.
    e.version = e.version.merge(version).bump(_deviceKey, nowMs());
    changedOutsideScan(path);
    _entries.put(std::move(e));
    touch();
}

void FolderIndex::seedTombstone(const QString& path, bool isDir)
{
    // An existing entry, live or deleted, carries real history and is not replaced.
    if (_entries.contains(path))
        return;
    IndexEntry e;
    e.path = path;
    e.version = VersionVector::empty().bump(_deviceKey, nowMs());
    e.deleted = true;
    e.deletedAtMs = nowMs();
    e.isDir = isDir;
    changedOutsideScan(path);
    _entries.put(std::move(e));
    touch();
}

void FolderIndex::gcTombstones()
{
    const qint64 now = nowMs();
    // An entry exactly 30 days old is still kept. Once a tombstone is gone its version history is
    // gone too, and a file that returns at that path starts from an empty vector.
    const qsizetype removed = _entries.removeIf(
        [now](const IndexEntry& e) { return e.deleted && now - e.deletedAtMs > kTombstoneLifetimeMs; });
    if (removed > 0)
        touch();
}

// Called after the entries have changed. Starting a running timer sets it back to its full delay.
void FolderIndex::touch()
{
    ++_version;
    _dirty = true;
    _saveTimer.start();
}

void FolderIndex::save()
{
    // The path is empty until load() has run, so an index that never loaded cannot replace the
    // saved file.
    if (!_dirty || _filePath.isEmpty())
        return;
    _dirty = false;
    json files = json::array();
    for (const IndexEntry& e : _entries)
        files.push_back(e.toJson());
    json doc = json::object();
    // Stays 1 although folders are written too, unlike the wire form, because load() and the sweep
    // accept no other number.
    doc["v"] = 1;
    doc["root"] = _root.toStdString();
    doc["version"] = _version;
    doc["files"] = std::move(files);
    // After a failed write the index counts as dirty again, so that a later save does not skip it.
    if (!writeFileAtomically(_filePath, QByteArray::fromStdString(doc.dump())))
        _dirty = true;
}

QCoro::Task<void> FolderIndex::flush()
{
    _saveTimer.stop();
    save();
    co_return;
}

QCoro::Task<void> FolderIndex::reset()
{
    // Loading first makes the file path known and marks the index as loaded; otherwise a later
    // scan could read old entries back in.
    auto loading = load();
    co_await std::move(loading);
    _saveTimer.stop();
    _entries.clear();
    _version = 0;
    _dirty = false;
    QFile::remove(_filePath);
}

QCoro::Task<int> FolderIndex::sweepRootlessIndexes(QString stateDir)
{
    if (stateDir.isEmpty())
        stateDir = defaultStateDir();
    const QDir dir(stateDir);
    if (!dir.exists())
        co_return 0;
    int deleted = 0;
    const auto names = dir.entryList({QStringLiteral("fs_index_*.json")},
                                     QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::CaseSensitive);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        // Counts only files that were really removed.
        if (isRootlessIndex(path) && QFile::remove(path))
            ++deleted;
    }
    co_return deleted;
}

} // namespace orbvane
