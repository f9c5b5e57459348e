#include "core/webdav/webdav_server.h"

#include "core/concurrency/executors.h"
#include "core/files/upload_temp_files.h"
#include "core/http/http_server.h"
#include "core/webdav/webdav_handler.h"

namespace orbvane {

WebDavServer::WebDavServer(Executors& executors, FileHashCache& hashCache, QObject* parent)
    : QObject(parent), _config(std::make_shared<WebDavServerConfig>()),
      _handler(std::make_shared<WebDavHandler>(_config, executors, hashCache))
{
}

WebDavServer::~WebDavServer() = default;

QCoro::Task<void> WebDavServer::start()
{
    if (_listener)
        co_return;
    // Requests being served keep the handler (and the configuration) alive
    // after the server object is gone.
    auto handler = _handler;
    auto listener = std::make_unique<HttpServer>(
        [handler](HttpRequest& request, HttpResponse& response) { return handler->handle(request, response); });
    listener->setLimits(_config->limits);
    QString lastError = QStringLiteral("bind failed: no free port");
    const int first = _config->port;
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        const int port = first + attempt;
        if (port > 65535)
            break;
        if (listener->listen(_config->bindAddress, static_cast<quint16>(port))) {
            _listener = std::move(listener);
            sweepUploadLeftovers();
            co_return;
        }
        lastError = listener->errorString();
        if (listener->error() != QAbstractSocket::AddressInUseError)
            throw WebDavBindError(lastError.toStdString());
        if (first == 0)
            break;
    }
    throw WebDavBindError(lastError.toStdString());
}

void WebDavServer::sweepUploadLeftovers()
{
    // Only a process that died mid-upload leaves one behind, so a sweep at
    // start finds them all; old ones only, an upload of this run may
    // already be on its way. Nothing waits for it.
    (void)_handler->executors().runIo(
        [root = _config->root] { return UploadTempFiles::sweepStale(root, UploadTempFiles::kStaleAfterSecs); });
}

QCoro::Task<void> WebDavServer::stop()
{
    if (_listener) {
        _listener->close();
        _listener.reset();
    }
    co_return;
}

bool WebDavServer::isRunning() const
{
    return _listener != nullptr;
}

int WebDavServer::boundPort() const
{
    return _listener ? _listener->port() : _config->port;
}

} // namespace orbvane
