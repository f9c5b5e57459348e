#include "core/webdav/webdav_server.h"

#include "core/http/http_server.h"
#include "core/webdav/webdav_handler.h"

namespace orbvane {

WebDavServer::WebDavServer(FileHashCache& hashCache, QObject* parent)
    : QObject(parent), _config(std::make_shared<WebDavServerConfig>(hashCache)),
      _handler(std::make_shared<WebDavHandler>(_config))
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
    QString lastError = QStringLiteral("bind failed: no free port");
    const int first = _config->port;
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        const int port = first + attempt;
        if (port > 65535)
            break;
        if (listener->listen(_config->bindAddress, static_cast<quint16>(port))) {
            _listener = std::move(listener);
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
