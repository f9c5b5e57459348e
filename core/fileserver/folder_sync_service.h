#pragma once

#include "core/fileserver/sync_result.h"

#include <QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace orbvane {

class Clock;
class Executors;
class FileHashCache;
class HttpClient;
class FileTrash;
class WebDavDavClient;

// The two-way sync of a shared root with one peer that offers no folder
// index: both trees are walked side by side and the manifest (the paths in
// sync after the previous pass) tells a deletion on one side from a new
// file on the other. Uploads and downloads one file at a time; never
// removes folders.
class FolderSyncService {
public:
    static inline const QString kTrashFolder = QStringLiteral("Корзина");

    // `hashCache` and `clock` must outlive the service; without a clock the
    // system's tells what "now" is.
    FolderSyncService(FileHashCache& hashCache, HttpClient& http, Executors& executors, const Clock* clock = nullptr);

    QCoro::Task<SyncResult> syncFolder(QSet<QString> previous, QString localRoot, QString password, QUrl remoteBase,
                                       FileTrash& trash, QString user);

private:
    struct Pass;
    QCoro::Task<void> syncDir(Pass& pass, QUrl remoteUrl, bool remoteMissing, QString localDir, QString relativePath);
    QCoro::Task<void> replaceWithRemote(Pass& pass, QUrl itemUrl, QString localPath, std::optional<qint64> size,
                                        QDateTime modified);
    QDateTime notAfterNow(const QDateTime& remote) const;

    FileHashCache& _hashCache;
    HttpClient& _http;
    Executors& _executors;
    const Clock* _clock;
    int _uploaded = 0;
    int _downloaded = 0;
    int _deleted = 0;
    FileTrash* _trash = nullptr;
};

} // namespace orbvane
