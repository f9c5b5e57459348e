#pragma once

#include "core/http/http_limits.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace orbvane {

class FileTrash;
class FolderIndex;
class LoginThrottle;

// What the file-server controller sets on a WebDAV server before it starts.
// The server reads it live, so the trash may be swapped while it runs.
struct WebDavServerConfig {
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
    // Connection cap and timeouts of the listener.
    HttpLimits limits;
    // The ffmpeg tool for remuxing; none = looked up at its trusted places.
    std::optional<QString> ffmpegPath;
    // Holds back refusals to an address that keeps guessing the password;
    // none = the server's own, on the system clock and the event loop.
    std::shared_ptr<LoginThrottle> loginThrottle;
};

} // namespace orbvane
