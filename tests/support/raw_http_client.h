#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTcpSocket>

#include <functional>

namespace orbvane::test {

struct RawHttpResponse {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

// Runs `client` on a worker thread with a blocking socket connected to
// 127.0.0.1:port, while this thread keeps its event loop (and so the server
// under test) running. Returns once the client is done.
void runBlockingClient(quint16 port, const std::function<void(QTcpSocket&)>& client);

// Reads one response from a blocking socket (content length, chunked, or up
// to the close). `noBody` for answers to HEAD.
RawHttpResponse readRawResponse(QTcpSocket& socket, bool noBody = false);

// One request on a fresh connection.
RawHttpResponse rawRequest(quint16 port, const QByteArray& method, const QByteArray& target,
                           const QList<QPair<QByteArray, QByteArray>>& headers = {}, const QByteArray& body = {});

// The Basic authorization value for user and password.
QByteArray basicAuth(const QByteArray& user, const QByteArray& password);

} // namespace orbvane::test
