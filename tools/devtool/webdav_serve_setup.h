#pragma once

#include "core/webdav/webdav_server_config.h"

#include <QCoroTask>
#include <QString>

namespace orbvane {
class FileHashCache;
} // namespace orbvane

namespace orbvane::devtool {

// The file layer behind a headless WebDAV server: a trash when a retention
// is given, a folder index (scanned once at start, sharing the server's
// hash cache) when a device key is.
class WebDavServeSetup {
public:
    WebDavServeSetup(WebDavServerConfig& config, FileHashCache& hashCache, QString device, int trashDays,
                     QString stateDir);
    QCoro::Task<void> prepare();
    // Writes the index and the hash cache out before the process ends.
    QCoro::Task<void> finish();

private:
    WebDavServerConfig& _config;
    FileHashCache& _hashCache;
    QString _device;
    int _trashDays;
    QString _stateDir;
};

} // namespace orbvane::devtool
