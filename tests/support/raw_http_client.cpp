/*
 * Runs a blocking HTTP/1.1 client on a worker thread while the calling thread keeps processing
 * events, so a server living in the calling thread can answer. rawRequest() writes one request by
 * hand and readRawResponse() parses the reply from the same socket. Failures are thrown on the
 * worker and rethrown to the caller.
 */
#include "tests/support/raw_http_client.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace orbvane::test {
namespace {

// Limits each single wait, not the whole exchange.
constexpr int kTimeoutMs = 20000;

QByteArray readLine(QTcpSocket& socket)
{
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kTimeoutMs))
            throw std::runtime_error("timed out reading a line");
    }
    return socket.readLine();
}

QByteArray readExactly(QTcpSocket& socket, qint64 count)
{
    QByteArray out;
    while (out.size() < count) {
        // Buffered bytes are used first, since waitForReadyRead() returns only for new data.
        // Reading no more than is missing leaves what follows in the socket.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kTimeoutMs))
            throw std::runtime_error("timed out reading a body");
        out += socket.read(count - out.size());
    }
    return out;
}

} // namespace

QByteArray RawHttpResponse::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    // A missing header and an empty one look alike here; hasHeader() tells them apart.
    return {};
}

bool RawHttpResponse::hasHeader(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void runBlockingClient(quint16 port, const std::function<void(QTcpSocket&)>& client)
{
    std::atomic<bool> done = false;
    // Needs no lock: the worker sets it before it ends, and the caller reads it after join().
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            // The socket is made on the worker because a QObject belongs to the thread that
            // creates it. The client function runs there too.
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (!socket.waitForConnected(kTimeoutMs))
                throw std::runtime_error("cannot connect");
            client(socket);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    // One more round lets the server notice that the client's socket has closed.
    QCoreApplication::processEvents();
    if (error)
        std::rethrow_exception(error);
}

RawHttpResponse readRawResponse(QTcpSocket& socket, bool noBody)
{
    RawHttpResponse response;
    // A 100 Continue comes ahead of the real response, so it is skipped and its headers are
    // dropped.
    do {
        const auto statusLine = readLine(socket).trimmed();
        const auto parts = statusLine.split(' ');
        if (parts.size() < 2 || !parts[0].startsWith("HTTP/"))
            throw std::runtime_error("bad status line: " + statusLine.toStdString());
        response.status = parts[1].toInt();
        response.headers.clear();
        for (;;) {
            const auto line = readLine(socket).trimmed();
            if (line.isEmpty())
                break;
            const auto colon = line.indexOf(':');
            response.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
    } while (response.status == 100);
    // These responses carry no body even when they state a length; reading one would wait until
    // the timeout.
    if (noBody || response.status == 204 || response.status == 304)
        return response;
    if (response.hasHeader("Content-Length")) {
        response.body = readExactly(socket, response.header("Content-Length").toLongLong());
    } else if (response.header("Transfer-Encoding").toLower() == "chunked") {
        for (;;) {
            // Sizes are hexadecimal: "1a" means 26 bytes. The line end after each chunk, and the
            // blank line after the final zero, are read separately.
            const auto size = readLine(socket).trimmed().toLongLong(nullptr, 16);
            if (size == 0) {
                readLine(socket);
                break;
            }
            response.body += readExactly(socket, size);
            readLine(socket);
        }
    } else {
        // Without a length the body lasts until the server closes. The second test picks up bytes
        // that are already buffered when the wait fails.
        while (socket.waitForReadyRead(kTimeoutMs) || socket.bytesAvailable() > 0)
            response.body += socket.readAll();
    }
    return response;
}

RawHttpResponse rawRequest(quint16 port, const QByteArray& method, const QByteArray& target,
                           const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body)
{
    RawHttpResponse response;
    runBlockingClient(port, [&](QTcpSocket& socket) {
        QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const auto& [name, value] : headers)
            out += name + ": " + value + "\r\n";
        // An empty PUT still states a length of 0, so the server need not guess whether a body
        // follows.
        if (!body.isEmpty() || method == "PUT")
            out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        out += "\r\n" + body;
        socket.write(out);
        socket.waitForBytesWritten(kTimeoutMs);
        response = readRawResponse(socket, method == "HEAD");
    });
    return response;
}

QByteArray basicAuth(const QByteArray& user, const QByteArray& password)
{
    return "Basic " + (user + ':' + password).toBase64();
}

} // namespace orbvane::test
