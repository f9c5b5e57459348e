/*
 * Syncs a local folder with a WebDAV folder in both directions by comparing the peer's listing,
 * the disk and the manifest of the previous pass. syncFolder probes the peer, then syncDir walks
 * both trees together and collects the relative paths of synced files in a new manifest, to be
 * passed as `previous` next time. That manifest tells a deletion from a new file: a file on one
 * side only was deleted on the other if the last pass knew it, and is new otherwise. When both
 * sides differ, the later time wins. The counters and the trash pointer are members set per pass,
 * so one object must not run two passes at once.
 */
#include "core/fileserver/folder_sync_service.h"

#include "core/files/file_hash_cache.h"
#include "core/files/file_stat.h"
#include "core/files/file_trash.h"
#include "core/files/service_dirs.h"
#include "core/files/upload_temp_files.h"
#include "core/util/clock.h"
#include "core/util/path_confinement.h"
#include "core/webdav/webdav_dav_client.h"
#include "core/webdav/webdav_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <filesystem>
#include <memory>

namespace orbvane {

// Carries one pass through the recursion. It refers to the client and `previous` held by
// syncFolder, so it must not outlive that call. The manifest starts empty, so a path that no
// branch inserts is forgotten.
struct FolderSyncService::Pass {
    WebDavDavClient& client;
    const QSet<QString>& previous;
    QSet<QString> manifest;
    QString canonicalRoot;
};

namespace {

// Encodes the name so that its characters cannot change the URL: "a#1.txt" becomes "a%231.txt",
// where a bare "#" would begin a fragment.
QString childUrl(const QUrl& folder, const QString& name)
{
    QString url = folder.toString(QUrl::FullyEncoded);
    if (!url.endsWith(QLatin1Char('/'))) {
        url += QLatin1Char('/');
    }
    return url + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// Seconds are all a listing's date carries.
qint64 secondsOf(qint64 ms)
{
    return ms / 1000;
}

// A file in place takes the listing's time; QFile sets a time only on a
// file it has open.
void takeListedTime(const QString& path, const QDateTime& modified)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        file.setFileTime(modified, QFileDevice::FileModificationTime);
}

} // namespace

FolderSyncService::FolderSyncService(FileHashCache& hashCache, HttpClient& http, Executors& executors,
                                     const Clock* clock)
    : _hashCache(hashCache), _http(http), _executors(executors), _clock(clock)
{
}

// A peer whose clock runs ahead would otherwise win every comparison
// until its time is reached, and hand its future time on to our copy.
QDateTime FolderSyncService::notAfterNow(const QDateTime& remote) const
{
    static const SystemClock systemClock;
    const qint64 now = (_clock ? _clock : &systemClock)->nowMs();
    return remote.toMSecsSinceEpoch() > now ? QDateTime::fromMSecsSinceEpoch(now, Qt::UTC) : remote;
}

// The local file goes to the trash only once the peer's copy is here, and
// the peer's copy takes its place only once the local one is safe there.
QCoro::Task<void> FolderSyncService::replaceWithRemote(Pass& pass, QUrl itemUrl, QString localPath,
                                                       std::optional<qint64> size, QDateTime modified)
{
    // The temporary file lies in the target's own folder, so the later rename stays on one file
    // system. A download that throws leaves the local file untouched.
    const QString incoming = QFileInfo(localPath).path() + QLatin1Char('/') + UploadTempFiles::newName();
    auto fetching = pass.client.download(itemUrl, incoming, std::nullopt, size);
    co_await fetching;
    auto moving = _trash->moveIn(localPath);
    std::error_code error;
    if (co_await moving) {
        std::filesystem::rename(incoming.toStdString(), localPath.toStdString(), error);
    } else {
        // The trash did not take the local file, and a rename would overwrite it, so this counts
        // as a failure and the download is removed.
        error = std::make_error_code(std::errc::operation_not_permitted);
    }
    if (error) {
        QFile::remove(incoming);
        co_return;
    }
    // With its download time the copy would count as newer than the peer's original in later
    // comparisons.
    takeListedTime(localPath, modified);
    ++_downloaded;
}

QCoro::Task<SyncResult> FolderSyncService::syncFolder(QSet<QString> previous, QString localRoot, QString password,
                                                      QUrl remoteBase, FileTrash& trash, QString user)
{
    _uploaded = 0;
    _downloaded = 0;
    _deleted = 0;
    _trash = &trash;
    auto client = std::make_unique<WebDavDavClient>(
        _http, _executors, user, password,
        WebDavDavClient::Options{.isSyncClient = true, .requestHash = true, .slotAddr = {}});
    // A 404 for the base itself ends the pass here. syncDir would take it for a missing folder and
    // move local files known from the last pass to the trash.
    try {
        auto probing = client->list(remoteBase);
        co_await probing;
    } catch (const WebDavException& error) {
        client->close();
        // The old manifest goes back unchanged. An empty one would make files deleted on one side
        // look new on the other, and they would return.
        co_return SyncResult{previous, false, error.status() == 403, 0, 0, 0};
    } catch (const std::exception&) {
        client->close();
        co_return SyncResult{previous, false, false, 0, 0, 0};
    }
    QDir().mkpath(localRoot);
    Pass pass{*client, previous, {}, PathConfinement::canonical(localRoot)};
    try {
        auto walking = syncDir(pass, remoteBase, false, QDir::cleanPath(localRoot), QString());
        co_await walking;
    } catch (...) {
        // An error during the walk ends the whole pass, and the caller gets the exception instead
        // of a half-built manifest.
        client->close();
        throw;
    }
    client->close();
    co_return SyncResult{pass.manifest, true, false, _uploaded, _downloaded, _deleted};
}

QCoro::Task<void> FolderSyncService::syncDir(Pass& pass, QUrl remoteUrl, bool remoteMissing, QString localDir,
                                             QString relativePath)
{
    if (!relativePath.isEmpty() && ServiceDirs::nestedInside(relativePath)) {
        co_return;
    }
    if (!PathConfinement::resolvesInside(pass.canonicalRoot, localDir)) {
        throw AppError(QStringLiteral("Путь ведёт за пределы папки: ") + localDir);
    }
    QDir().mkpath(localDir);

    QList<WebDavEntry> remote;
    if (!remoteMissing) {
        try {
            auto listing = pass.client.list(remoteUrl);
            remote = co_await listing;
        } catch (const WebDavException& error) {
            // Only a 404 may count as a missing folder. Any other error read as an empty listing
            // would make files known from the last pass look deleted by the peer and send them to
            // the trash.
            if (error.status() != 404) {
                throw;
            }
            remoteMissing = true;
        }
    }
    QHash<QString, WebDavEntry> remoteByName;
    QStringList names;
    for (const WebDavEntry& entry : remote) {
        // The first entry of a repeated name wins, and local names join only if the peer lacks
        // them, so each name is handled once.
        if (!remoteByName.contains(entry.name)) {
            remoteByName.insert(entry.name, entry);
            names << entry.name;
        }
    }
    const QStringList localNames =
        QDir(localDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : localNames) {
        if (!remoteByName.contains(name)) {
            names << name;
        }
    }

    bool remoteReady = !remoteMissing;
    QString folderUrl = remoteUrl.toString(QUrl::FullyEncoded);
    if (!folderUrl.endsWith(QLatin1Char('/'))) {
        folderUrl += QLatin1Char('/');
    }
    // Creates the peer's folder only when something has to go into it, so an empty local folder is
    // not created there.
    const auto makeRemoteReady = [&]() -> QCoro::Task<void> {
        if (!remoteReady) {
            auto creating = pass.client.mkcol(QUrl(folderUrl, QUrl::StrictMode));
            co_await creating;
            remoteReady = true;
        }
    };

    for (const QString& name : names) {
        if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || (relativePath.isEmpty() && name == kTrashFolder)) {
            continue;
        }
        const QString rel = relativePath.isEmpty() ? name : relativePath + QLatin1Char('/') + name;
        const QUrl itemUrl(childUrl(remoteUrl, name), QUrl::StrictMode);
        const QString localPath = localDir + QLatin1Char('/') + name;
        // A path that leads out of the root costs only this item, while the same check at the
        // start of syncDir ends the pass.
        if (!PathConfinement::resolvesInside(pass.canonicalRoot, localPath)) {
            continue;
        }
        const auto remoteIt = remoteByName.constFind(name);
        const WebDavEntry* theirs = remoteIt == remoteByName.constEnd() ? nullptr : &*remoteIt;
        const auto mine = statPath(localPath, false);
        const bool localFile = mine && mine->isRegular;
        const bool localDirHere = mine && mine->isDir;

        if (localFile && theirs && !theirs->isDir) {
            bool identical = false;
            if (theirs->sha256) {
                auto hashing = _hashCache.hashOf(localPath);
                const auto hash = co_await hashing;
                // Without a local hash the sizes decide, and a size the peer did not list counts
                // as different.
                identical = hash ? *hash == *theirs->sha256 : (theirs->size && *theirs->size == mine->size);
            } else {
                identical = theirs->size && *theirs->size == mine->size;
            }
            if (!identical && theirs->modified) {
                const QDateTime remoteTime = notAfterNow(*theirs->modified);
                const qint64 remoteSeconds = remoteTime.toSecsSinceEpoch();
                // Cut to whole seconds like the listing: a local 5900 ms becomes 5 and equals a
                // listed 5, where the extra 900 ms would make the local file look newer. At equal
                // seconds neither side is copied.
                const qint64 localSeconds = secondsOf(mine->mtimeMs);
                if (remoteSeconds > localSeconds) {
                    auto replacing = replaceWithRemote(pass, itemUrl, localPath, theirs->size, remoteTime);
                    co_await replacing;
                } else if (localSeconds > remoteSeconds) {
                    auto sending = pass.client.upload(itemUrl, localPath);
                    co_await sending;
                    ++_uploaded;
                }
            }
            // Recorded even when nothing was copied, so that a later absence on one side reads as
            // a deletion.
            pass.manifest.insert(rel);
        } else if (localFile && !theirs) {
            // A path unknown to the last pass is new here and goes up. A known one was deleted on
            // the peer, so the local file goes to the trash; if that fails, it is in no manifest
            // and the next pass uploads it again.
            if (!pass.previous.contains(rel)) {
                auto ready = makeRemoteReady();
                co_await ready;
                auto sending = pass.client.upload(itemUrl, localPath);
                co_await sending;
                ++_uploaded;
                pass.manifest.insert(rel);
            } else {
                auto moving = _trash->moveIn(localPath);
                if (co_await moving) {
                    ++_deleted;
                }
            }
        } else if (theirs && !theirs->isDir && !mine) {
            // Known from the last pass but gone from the disk means deleted here, so the peer's
            // copy goes too. The path stays out of the manifest even if the removal fails.
            if (pass.previous.contains(rel)) {
                try {
                    auto deleting = pass.client.remove(itemUrl);
                    co_await deleting;
                    ++_deleted;
                } catch (const std::exception&) {
                    // The file comes back down on the next pass.
                }
            } else {
                auto fetching = pass.client.download(itemUrl, localPath, std::nullopt, theirs->size);
                co_await fetching;
                if (theirs->modified) {
                    takeListedTime(localPath, notAfterNow(*theirs->modified));
                }
                ++_downloaded;
                pass.manifest.insert(rel);
            }
        } else if ((localDirHere || !mine) && (!theirs || theirs->isDir) && (localDirHere || theirs)) {
            // At least one side has a folder here and the other has a folder or nothing. A file
            // facing a folder matches no branch and is left alone on both sides.
            const bool childMissing = !theirs;
            if (childMissing) {
                // WebDAV creates a folder only inside an existing one, so this level must exist
                // before the child may need its own.
                auto ready = makeRemoteReady();
                co_await ready;
            }
            auto descending = syncDir(pass, QUrl(itemUrl.toString(QUrl::FullyEncoded) + QLatin1Char('/')), childMissing,
                                      localPath, rel);
            co_await descending;
        }
    }
}

} // namespace orbvane
