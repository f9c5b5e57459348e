#pragma once

#include "core/util/app_error.h"
#include "core/webdav/webdav_server_config.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace orbvane {

class Executors;
class FileHashCache;
class HttpServer;
class WebDavHandler;

// The server could not bind (any cause but a busy port, or 32 busy ports).
class WebDavBindError : public AppError {
public:
    using AppError::AppError;
};

// One account slot's shared folder over WebDAV and the GET family, on a
// port from `port` up to `port` + 31. Blocking work (file writes, hashing,
// listings, archives) runs on the app's executors; content hashes come from
// the app's hash cache. Both must outlive the server and its requests.
class WebDavServer : public QObject {
    Q_OBJECT
public:
    WebDavServer(Executors& executors, FileHashCache& hashCache, QObject* parent = nullptr);
    ~WebDavServer() override;

    WebDavServerConfig& config() { return *_config; }
    const WebDavServerConfig& config() const { return *_config; }

    // Binds and serves; nothing when already bound. Throws WebDavBindError.
    QCoro::Task<void> start();
    // Closes the listener and drops open connections.
    QCoro::Task<void> stop();
    bool isRunning() const;
    // The bound port, or the configured one when not bound.
    int boundPort() const;

    static constexpr int kPortAttempts = 32;

private:
    // Removes upload files left over by an earlier run, off the loop.
    void sweepUploadLeftovers();

    std::shared_ptr<WebDavServerConfig> _config;
    std::shared_ptr<WebDavHandler> _handler;
    std::unique_ptr<HttpServer> _listener;
};

} // namespace orbvane
