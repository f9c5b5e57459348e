#pragma once

#include "core/webdav/webdav_server_config.h"

#include <QCoroTask>
#include <QString>

namespace orbvane::devtool {

// The file layer behind a headless WebDAV server: a trash when a retention
// is given, a folder index when a device key is given.
class WebDavServeSetup {
public:
    WebDavServeSetup(WebDavServerConfig& config, QString device, int trashDays, QString stateDir);
    QCoro::Task<void> prepare();
    // Saves what must outlive the run.
    void finish();

private:
    WebDavServerConfig& _config;
    QString _device;
    int _trashDays;
    QString _stateDir;
};

} // namespace orbvane::devtool
