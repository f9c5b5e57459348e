#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace orbvane {

class FileHashCache;
class FileTrash;
class FolderIndex;

// What the file-server controller sets on a WebDAV server before it starts.
// The server reads it live, so the trash may be swapped while it runs.
struct WebDavServerConfig {
    explicit WebDavServerConfig(FileHashCache& cache) : hashCache(cache) {}

    QString root;        // absolute path of the shared folder
    QString user;        // Basic credentials every request must carry
    QString password;    // also keys the end-to-end cipher
    quint16 port = 8080; // the first port tried
    bool readOnly = false;
    QString slotIdentity;        // remote token + "/" + device key; empty = no check
    QStringList directEndpoints; // "host:port" texts where this device is reachable
    QString lang;                // UI language of the browser page
    std::shared_ptr<FolderIndex> index;
    std::shared_ptr<FileTrash> trash;

    // All IPv4 addresses by default; tests and tools bind loopback only.
    QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4);
    // The run's content-hash cache, given to the server when it is made.
    std::reference_wrapper<FileHashCache> hashCache;
    // The ffmpeg tool for remuxing; none = looked up at its trusted places.
    std::optional<QString> ffmpegPath;
};

} // namespace orbvane
