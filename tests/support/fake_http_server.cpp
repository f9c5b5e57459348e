/*
 * Serves scripted answers over a loopback socket and records what came in. The constructor gives
 * the HTTP server a handler that runs serve() for each request; serve() notes the request, looks
 * up its route and either runs the route's handler or reads the body and plays the next reply
 * through answer(). The on() overloads fill the route table that serve() reads, both through one
 * state object held by shared_ptr.
 */
#include "tests/support/fake_http_server.h"

#include "core/http/http_request_body.h"
#include "core/http/http_server.h"

#include <QCoroTimer>
#include <QMap>

#include <stdexcept>
#include <variant>

namespace orbvane::test {

// Shared with the handlers of open connections, which may outlive the
// server.
struct FakeHttpServerState {
    // Holds either replies or a handler: each on() overload clears the other kind, and serve()
    // looks at the handler first.
    struct Route {
        QList<FakeHttpReply> replies;
        int served = 0;
        HttpHandler handler;
    };
    QMap<QPair<QByteArray, QByteArray>, Route> routes;
    QList<FakeHttpRecord> records;
    qint64 bodyRecordLimit = 16 * 1024 * 1024;
};

namespace {

// Thrown after a partial body: the connection drops an answer whose head
// already went out.
struct DropConnection {};

QCoro::Task<void> pause(std::chrono::milliseconds duration)
{
    if (duration.count() > 0)
        co_await QCoro::sleepFor(duration);
}

QCoro::Task<void> recordBody(std::shared_ptr<FakeHttpServerState> state, qsizetype index, HttpRequest& request)
{
    for (;;) {
        const QByteArray chunk = co_await request.body().read();
        if (chunk.isEmpty())
            co_return;
        // Looked up again after every read: while the read is suspended another request may append
        // to the list and move its elements, so a reference kept across it could dangle.
        FakeHttpRecord& record = state->records[index];
        record.bodySize += chunk.size();
        // With a limit of 10, chunks of 8 and 6 bytes leave 10 in body and 14 in bodySize.
        const qint64 room = state->bodyRecordLimit - record.body.size();
        if (room > 0)
            record.body += chunk.left(room);
    }
}

QCoro::Task<void> answer(FakeHttpReply reply, HttpResponse& response)
{
    co_await pause(reply.delay);
    response.setStatus(reply.status);
    for (const auto& [name, value] : reply.headers)
        response.setHeader(name, value);
    // Announces the full length even when the reply is to be cut: a 100-byte body with
    // closeAfterBytes 10 promises 100 and delivers 10, which the client sees as a broken transfer.
    response.setContentLength(reply.body.size());
    if (reply.closeAfterBytes >= 0) {
        co_await response.sendHead();
        co_await response.write(reply.body.left(reply.closeAfterBytes));
        co_await pause(FakeHttpServer::kFlushPause);
        throw DropConnection{};
    }
    if (reply.slowChunkBytes <= 0) {
        co_await response.end(reply.body);
        co_return;
    }
    co_await response.sendHead();
    // A 10-byte body in chunks of 4 goes out as 4, 4 and 2 bytes, with two pauses between them.
    for (qsizetype at = 0; at < reply.body.size(); at += reply.slowChunkBytes) {
        if (at > 0)
            co_await pause(reply.slowInterval);
        co_await response.write(reply.body.mid(at, reply.slowChunkBytes));
    }
    co_await response.end();
}

// Picks the route before the first suspension: the server may be gone by
// the time the answer is due, the state it shares is not.
QCoro::Task<void> serve(std::shared_ptr<FakeHttpServerState> state, HttpRequest& request, HttpResponse& response)
{
    state->records.append({request.method, request.target, request.headers, {}, 0});
    const qsizetype index = state->records.size() - 1;
    const auto found = state->routes.find({request.method, request.path()});
    if (found == state->routes.end()) {
        co_await recordBody(state, index, request);
        co_await response.send(404, "no route\n", "text/plain");
        co_return;
    }
    FakeHttpServerState::Route& route = *found;
    if (route.handler) {
        // A copy, so that a later on() for this route cannot destroy the handler while it is
        // suspended.
        const HttpHandler handler = route.handler;
        co_await handler(request, response);
        co_return;
    }
    // Two replies are picked as 0, 1, 1 and so on. Choosing and counting happen before the body is
    // read, so overlapping requests get successive replies.
    const FakeHttpReply reply = route.replies[std::min<qsizetype>(route.served, route.replies.size() - 1)];
    ++route.served;
    co_await recordBody(state, index, request);
    co_await answer(reply, response);
}

} // namespace

FakeHttpServer::FakeHttpServer() : _state(std::make_shared<FakeHttpServerState>())
{
    _server = std::make_unique<HttpServer>(
        [state = _state](HttpRequest& request, HttpResponse& response) { return serve(state, request, response); });
    // Port 0 lets the system choose a free port, which port() reports.
    if (!_server->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("fake HTTP server cannot listen: " + _server->errorString().toStdString());
}

FakeHttpServer::~FakeHttpServer() = default;

quint16 FakeHttpServer::port() const
{
    return _server->port();
}

QUrl FakeHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void FakeHttpServer::on(const QByteArray& method, const QByteArray& path, FakeHttpReply reply)
{
    FakeHttpServerState::Route& route = _state->routes[{method, path}];
    route.handler = nullptr;
    route.replies.append(std::move(reply));
}

void FakeHttpServer::on(const QByteArray& method, const QByteArray& path, HttpHandler handler)
{
    FakeHttpServerState::Route& route = _state->routes[{method, path}];
    route.replies.clear();
    route.handler = std::move(handler);
}

QList<FakeHttpRecord> FakeHttpServer::requests() const
{
    return _state->records;
}

void FakeHttpServer::setBodyRecordLimit(qint64 bytes)
{
    _state->bodyRecordLimit = bytes;
}

} // namespace orbvane::test
