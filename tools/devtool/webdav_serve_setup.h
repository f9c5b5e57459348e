#pragma once

#include "core/webdav/webdav_server_config.h"

#include <QCoroTask>
#include <QString>

namespace orbvane::devtool {

// The file layer behind a headless WebDAV server: a trash when a retention
// is given, a folder index (scanned once at start) when a device key is.
class WebDavServeSetup {
public:
    WebDavServeSetup(WebDavServerConfig& config, QString device, int trashDays, QString stateDir);
    QCoro::Task<void> prepare();
    // Writes the index and the hash cache out before the process ends.
    QCoro::Task<void> finish();

private:
    WebDavServerConfig& _config;
    QString _device;
    int _trashDays;
    QString _stateDir;
};

} // namespace orbvane::devtool
