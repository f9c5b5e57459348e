#pragma once

#include "core/webdav/dav_request.h"
#include "core/webdav/webdav_server_config.h"

#include <QCoroTask>

namespace orbvane {
class Executors;
}
#include <QString>

namespace orbvane {

// How the WebDAV methods reach the slot's file layer: the capture-folder
// rule, the trash and the folder index.
class DavFileLayer {
public:
    static bool isNestedServiceDir(const QString& relativePath);
    // Deletes `absolutePath` on a client's behalf: into the trash when one is
    // attached (false when that fails), else for good; the index learns of
    // every path that went away. The file system work runs on the executors.
    static QCoro::Task<bool> deletePath(const WebDavServerConfig& config, Executors& executors, QString absolutePath);
    // Moves an existing file or folder into the trash, or deletes it for good
    // without one. False when it is still there.
    static QCoro::Task<bool> discard(const WebDavServerConfig& config, QString absolutePath);
    // The wire index of the slot's folder index (or only its version),
    // serialised on the executors.
    static QCoro::Task<void> serveSyncIndex(const WebDavServerConfig& config, Executors& executors, DavRequest& dav);
};

} // namespace orbvane
