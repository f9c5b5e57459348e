#pragma once

#include "core/http/http_connection.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

#include <memory>

namespace orbvane {

// Accepts connections and serves each request through the handler. At the
// connection cap a new client takes the place of the one longest late with
// its head; when none is, it gets "503 Service Unavailable" and is closed at
// once. Closing the server drops every open connection at once.
class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(HttpHandler handler, QObject* parent = nullptr);
    ~HttpServer() override;

    void setLimits(const HttpLimits& limits);
    // False on failure; error() and errorString() tell why.
    bool listen(const QHostAddress& address, quint16 port);
    void close();
    bool isListening() const { return _server.isListening(); }
    quint16 port() const { return _server.serverPort(); }
    QHostAddress address() const { return _server.serverAddress(); }
    QAbstractSocket::SocketError error() const { return _server.serverError(); }
    QString errorString() const { return _server.errorString(); }
    int openConnections() const;
    // Answer bytes that connections hold for the kernel, all together.
    qint64 unsentBytes() const { return _budget->used(); }

    static constexpr int kAcceptRetryMs = 200;
    // How long a refused client may take to read its answer.
    static constexpr int kRefusedLingerMs = 2000;

private:
    void acceptPending();
    void resumeAccepting();
    void refuse(QTcpSocket* socket);
    bool dropLongestLateHead();

    HttpHandler _handler;
    HttpLimits _limits;
    // Shared with the connections, which may outlive the server.
    std::shared_ptr<WriteBudget> _budget = std::make_shared<WriteBudget>(_limits.maxUnsentTotal);
    QTcpServer _server;
    QTimer _acceptRetry;
    QList<QPointer<HttpConnection>> _connections;
};

} // namespace orbvane
