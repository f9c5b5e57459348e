/*
 * Accepts TLS connections on one port and sorts them by request target: agent sockets are upgraded
 * to WebSockets, the rest become HTTP connections answered by serve. An HTTP request for an agent
 * is turned into frames under a fresh id, and the agent's answer frames are queued in the matching
 * Pending entry, where the waiting relay coroutine picks them up. The agent list and the pending
 * map tie the two sides together; when an agent's socket goes, its waiting requests are failed
 * through the same queue. Signals between agents of one token take a separate path that needs no
 * pending entry.
 */
#include "tests/support/relay_standin/relay_standin.h"

#include "core/http/http_connection.h"
#include "core/http/http_request.h"
#include "core/http/http_request_body.h"
#include "core/http/http_response.h"
#include "core/relay/relay_frame.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QSslKey>
#include <QUrlQuery>
#include <QWebSocket>

#include <cstdio>

namespace orbvane {

namespace {

using namespace std::chrono_literals;

// A file that cannot be opened yields an empty array.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Splits before decoding, so an encoded slash stays inside its part: "/fs/a%2Fb/dev" gives "",
// "fs", "a/b" and "dev". The leading slash accounts for the empty first part, which is why callers
// count from 1.
QStringList pathParts(const QByteArray& path)
{
    QStringList parts;
    for (const QByteArray& part : path.split('/'))
        parts.append(QUrl::fromPercentEncoding(part));
    return parts;
}

} // namespace

// The upgrade server runs in non-secure mode because the sockets handed to it have already been
// through TLS in _server.
RelayStandin::RelayStandin(Options options)
    : _options(std::move(options)), _upgrades(QStringLiteral("relay stand-in"), QWebSocketServer::NonSecureMode)
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(QSslCertificate(readAll(_options.certFile)));
    conf.setPrivateKey(QSslKey(readAll(_options.keyFile), QSsl::Rsa));
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    _server.setSslConfiguration(conf);
    if (!_options.logFile.isEmpty()) {
        _log.setFileName(_options.logFile);
        _log.open(QIODevice::WriteOnly | QIODevice::Append);
    } else {
        _log.open(stderr, QIODevice::WriteOnly);
    }
    connect(&_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            auto* tls = static_cast<QSslSocket*>(socket);
            connect(tls, &QIODevice::readyRead, this, [this, tls] { route(tls); });
            connect(tls, &QSslSocket::disconnected, tls, &QObject::deleteLater);
            // Bytes may have arrived before readyRead was connected, and no new signal would
            // announce them, so the socket is tried once right away.
            route(tls);
        }
    });
    connect(&_upgrades, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* socket = _upgrades.nextPendingConnection())
            adoptAgent(socket);
    });
}

RelayStandin::~RelayStandin()
{
    // The agents' sockets and the TLS sockets under them go after the agent
    // list (members before the base's children), and their disconnects
    // report to that list: they stop reporting while it is still here.
    for (const QPointer<QWebSocket>& socket : _adopted)
        if (socket)
            socket->disconnect(this);
}

bool RelayStandin::listen()
{
    return _server.listen(QHostAddress::LocalHost, _options.port);
}

// Adds the time in milliseconds to its own copy and writes one JSON object per line. The flush
// lets a test read the line while the relay is still running.
void RelayStandin::log(nlohmann::json line)
{
    line["t"] = QDateTime::currentMSecsSinceEpoch();
    _log.write(QByteArray::fromStdString(line.dump() + "\n"));
    _log.flush();
}

void RelayStandin::route(QSslSocket* socket)
{
    // Peeking leaves the head in the buffer, since the next owner has to parse it from its first
    // byte. Until the blank line is within the first 64 KiB, the socket stays here and the next
    // readyRead tries again.
    const QByteArray head = socket->peek(64 * 1024);
    if (!head.contains("\r\n\r\n"))
        return;
    // From here the socket belongs to another handler: later data must not be routed a second
    // time, and the deletion on disconnect set up at accept must not compete with the new owner's.
    socket->disconnect(this);
    disconnect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // "GET /fs-agent?token=a HTTP/1.1" gives "/fs-agent?token=a". A line without a second word
    // gives an empty target and goes on to the HTTP side.
    const QByteArray target = head.left(head.indexOf("\r\n")).split(' ').value(1);
    if (target.startsWith("/fs-agent")) {
        _upgrades.handleConnection(socket);
        return;
    }
    auto* connection = new HttpConnection(
        socket, [this](HttpRequest& request, HttpResponse& response) { return serve(request, response); }, HttpLimits{},
        _writeBudget, this);
    Q_UNUSED(connection);
    // The head already waits in the socket's buffer.
    emit socket->readyRead();
}

// Registers an agent from its query: sync is on unless the value is "0", while share needs an
// explicit "1". One token and device pair has one entry, so a newcomer replaces the agent already
// there.
void RelayStandin::adoptAgent(QWebSocket* socket)
{
    const QUrlQuery query(socket->requestUrl());
    Agent agent{
        .socket = socket,
        .token = query.queryItemValue("token", QUrl::FullyDecoded),
        .device = query.queryItemValue("device", QUrl::FullyDecoded),
        .share = query.queryItemValue("share") == "1",
        .sync = query.queryItemValue("sync") != "0",
    };
    // A share is stored under this fixed name, whatever device it gave, because serve looks it up
    // by that name.
    if (agent.share)
        agent.device = QStringLiteral("folder");
    // The replaced socket's disconnect still reaches dropAgent later. Its entry is gone from the
    // list by then, but the requests waiting on it are still failed there.
    if (Agent* old = findAgent(agent.token, agent.device); old && old->socket)
        old->socket->close();
    std::erase_if(_agents, [&](const Agent& a) { return a.token == agent.token && a.device == agent.device; });
    _agents.push_back(agent);
    // Clears out sockets already deleted, so the list does not grow with each reconnect.
    _adopted.removeIf([](const QPointer<QWebSocket>& known) { return known.isNull(); });
    _adopted.append(socket);
    log({{"event", "agent"},
         {"token", agent.token.toStdString()},
         {"device", agent.device.toStdString()},
         {"share", agent.share},
         {"sync", agent.sync}});
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, socket](const QByteArray& message) { onAgentFrame(socket, message); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        dropAgent(socket);
        socket->deleteLater();
    });
}

// The pointer leads into _agents, so it is valid only until an agent is added or removed.
RelayStandin::Agent* RelayStandin::findAgent(const QString& token, const QString& device)
{
    for (Agent& agent : _agents)
        if (agent.socket && agent.token == token && agent.device == device)
            return &agent;
    return nullptr;
}

RelayStandin::Agent* RelayStandin::agentOf(QWebSocket* socket)
{
    for (Agent& agent : _agents)
        if (agent.socket == socket)
            return &agent;
    return nullptr;
}

// Fails every request waiting on this socket by queueing an error event and waking its coroutine.
// The coroutine shares ownership of the Pending, so it can still read the event after the map
// entry is erased. Entries whose socket is already deleted are swept up too.
void RelayStandin::dropAgent(QWebSocket* socket)
{
    if (const Agent* agent = agentOf(socket))
        log({{"event", "agent-gone"}, {"token", agent->token.toStdString()}, {"device", agent->device.toStdString()}});
    std::erase_if(_agents, [&](const Agent& a) { return a.socket == socket || !a.socket; });
    for (auto it = _pending.begin(); it != _pending.end();) {
        if (it->second->socket == socket || !it->second->socket) {
            it->second->events.push_back({static_cast<quint8>(RelayFrameType::responseError), "agent gone"});
            it->second->wake.wake();
            it = _pending.erase(it);
        } else {
            ++it;
        }
    }
}

void RelayStandin::onAgentFrame(QWebSocket* socket, const QByteArray& message)
{
    const auto frame = unpackFrame(message);
    if (!frame)
        return;
    log({{"event", "frame"}, {"type", frame->type}, {"id", frame->id}, {"bytes", frame->payload.size()}});
    if (frame->type == static_cast<quint8>(RelayFrameType::p2pSignal)) {
        if (const Agent* from = agentOf(socket))
            onSignal(*from, frame->payload);
        return;
    }
    const auto it = _pending.find(frame->id);
    // The socket must be the one the request was sent to, so an agent cannot answer another
    // agent's request by using its id. Frames for finished or unknown ids are dropped here as
    // well.
    if (it == _pending.end() || it->second->socket != socket)
        return;
    // This copy keeps the Pending alive past the erase below. The final event is still queued,
    // while later frames with the same id no longer find an entry.
    const auto pending = it->second;
    if (frame->type == static_cast<quint8>(RelayFrameType::responseEnd) ||
        frame->type == static_cast<quint8>(RelayFrameType::responseError))
        _pending.erase(it);
    pending->events.push_back({frame->type, frame->payload});
    pending->wake.wake();
}

// Handles a JSON signal from one agent: "turn" is answered by the relay itself, and any other kind
// is passed to the device named in "to". Payloads that are not JSON objects are ignored.
void RelayStandin::onSignal(const Agent& from, const QByteArray& payload)
{
    auto signal = nlohmann::json::parse(payload.cbegin(), payload.cend(), nullptr, false);
    if (!signal.is_object())
        return;
    const auto reply = [&](const nlohmann::json& answer) {
        from.socket->sendBinaryMessage(
            packFrame(RelayFrameType::p2pSignal, 0, QByteArray::fromStdString(answer.dump())));
    };
    if (signal.value("kind", "") == "turn") {
        // The ICE list holds TURN credentials: logged by count only.
        log({{"event", "turn"}, {"answered", !_options.noTurn}, {"servers", _options.iceServers.size()}});
        if (!_options.noTurn)
            reply({{"kind", "turn"}, {"iceServers", _options.iceServers}});
        return;
    }
    const QString to = QString::fromStdString(signal.value("to", ""));
    // The lookup uses the sender's token, so a signal cannot cross to agents of another token.
    Agent* target = findAgent(from.token, to);
    log({{"event", "signal"},
         {"kind", signal.value("kind", "")},
         {"to", to.toStdString()},
         {"delivered", target != nullptr}});
    // An agent that connected without a device name is stored under an empty one, so an empty "to"
    // is refused even if the lookup matched.
    if (to.isEmpty() || !target) {
        reply({{"kind", "unreachable"}, {"to", to.toStdString()}});
        return;
    }
    // Overwrites any "from" the sender wrote with the device name it registered under.
    signal["from"] = from.device.toStdString();
    target->socket->sendBinaryMessage(
        packFrame(RelayFrameType::p2pSignal, 0, QByteArray::fromStdString(signal.dump())));
}

QCoro::Task<void> RelayStandin::serve(HttpRequest& request, HttpResponse& response)
{
    const QByteArray path = request.path();
    log({{"event", "request"}, {"method", request.method.toStdString()}, {"target", request.target.toStdString()}});
    if (path == "/fs-relay-health") {
        auto sending = response.send(200, "ok", "text/plain");
        co_await sending;
        co_return;
    }
    const QStringList parts = pathParts(path); // "", "fs", token, device, ...
    // Three parts are "", "fs-wake" and the token. Each connected agent of the token that is not a
    // share gets the wake, and the answer is 200 even if there was none.
    if (request.method == "POST" && parts.value(1) == "fs-wake" && parts.size() == 3) {
        const QString from = request.queryValue("from");
        for (const Agent& agent : _agents)
            if (agent.socket && agent.token == parts[2] && !agent.share)
                agent.socket->sendBinaryMessage(packFrame(RelayFrameType::wake, 0, from.toUtf8()));
        auto sending = response.send(200, "ok", "text/plain");
        co_await sending;
        co_return;
    }
    if (_options.hostile && request.method == "POST" && parts.value(1) == "fs-inject" && parts.size() == 4) {
        // Without a matching agent the request falls through to the 404 at the end.
        if (Agent* agent = findAgent(parts[2], parts[3])) {
            auto injecting = inject(*agent, request, response);
            co_await injecting;
            co_return;
        }
    }
    if (parts.value(1) == "fs" && parts.size() >= 3) {
        const QByteArray raw = request.target;
        const QByteArray tokenPart = path.split('/').value(2);
        const QByteArray devicePart = path.split('/').value(3);
        // The named device is tried first, then the token's share. For "/fs/T/phone/a?x=1" a
        // connected "phone" gets path "/a?x=1" with prefix "/fs/T/phone"; if there is just a
        // share, it gets "/phone/a?x=1" with prefix "/fs/T". The prefix is built from the still
        // encoded parts, so its length fits the raw target, and the rest keeps its encoding and
        // query.
        if (Agent* agent = findAgent(parts[2], parts.value(3))) {
            const QByteArray prefix = "/fs/" + tokenPart + "/" + devicePart;
            const QString rest = QString::fromUtf8(raw.mid(prefix.size()));
            auto forwarding =
                forward(*agent, rest.isEmpty() ? "/" : rest, QString::fromUtf8(prefix), request, response);
            co_await forwarding;
            co_return;
        }
        if (Agent* share = findAgent(parts[2], QStringLiteral("folder"))) {
            const QByteArray prefix = "/fs/" + tokenPart;
            const QString rest = QString::fromUtf8(raw.mid(prefix.size()));
            auto forwarding =
                forward(*share, rest.isEmpty() ? "/" : rest, QString::fromUtf8(prefix), request, response);
            co_await forwarding;
            co_return;
        }
        auto sending = response.send(502, "no agent", "text/plain");
        co_await sending;
        co_return;
    }
    auto sending = response.send(404, "not found", "text/plain");
    co_await sending;
}

QCoro::Task<void> RelayStandin::forward(Agent& agent, QString path, QString prefix, HttpRequest& request,
                                        HttpResponse& response)
{
    // An agent that registered with sync off never sees a request marked as sync; the relay
    // refuses it.
    if (!agent.sync && request.headers.value("X-Orbvane-Sync") == "1") {
        auto sending = response.send(403, "sync is off", "text/plain");
        co_await sending;
        co_return;
    }
    nlohmann::ordered_json headers = nlohmann::ordered_json::object();
    for (const auto& [name, value] : request.headers.fields()) {
        const std::string key = name.toStdString();
        // A JSON object holds one value per name, so repeated fields are joined in order: "a" and
        // then "b" become "a, b".
        headers[key] =
            headers.contains(key) ? headers[key].get<std::string>() + ", " + value.toStdString() : value.toStdString();
    }
    const nlohmann::ordered_json head{{"method", request.method.toStdString()},
                                      {"path", path.toStdString()},
                                      {"headers", headers},
                                      {"prefix", prefix.toStdString()}};
    auto relaying = relay(agent, head, true, request, response);
    co_await relaying;
}

QCoro::Task<void> RelayStandin::inject(Agent& agent, HttpRequest& request, HttpResponse& response)
{
    auto reading = request.body().readAll(64 * 1024);
    const QByteArray body = co_await reading;
    // With exceptions off, malformed JSON gives a discarded value, which fails the object check
    // and is answered with 400.
    auto head = nlohmann::ordered_json::parse(body.cbegin(), body.cend(), nullptr, false);
    if (!head.is_object()) {
        auto sending = response.send(400, "the body must be a JSON request head", "text/plain");
        co_await sending;
        co_return;
    }
    log({{"event", "inject"}, {"head", head.dump()}});
    // The POST's body was the head itself, so no body frames follow; the agent gets the head and
    // then the end frame.
    auto relaying = relay(agent, std::move(head), false, request, response);
    co_await relaying;
}

// Runs one exchange in two phases: it sends the whole request first, then turns the agent's events
// into the HTTP answer. Events that arrive during the first phase wait in the Pending queue.
QCoro::Task<void> RelayStandin::relay(Agent& agent, nlohmann::ordered_json head, bool withBody, HttpRequest& request,
                                      HttpResponse& response)
{
    // Taken before the first suspension, because the agent's list entry may be gone when the
    // coroutine resumes. The QPointer turns null if the socket is deleted, hence the repeated
    // checks below.
    QPointer<QWebSocket> socket = agent.socket;
    // Ids are shared by all agents and start at 1; signal and wake frames carry 0.
    const quint32 id = _nextId++;
    auto pending = std::make_shared<Pending>(this);
    pending->socket = socket;
    // Registered before the head goes out, so the answer finds its entry.
    _pending.insert_or_assign(id, pending);
    socket->sendBinaryMessage(packFrame(RelayFrameType::requestHead, id, QByteArray::fromStdString(head.dump())));
    while (withBody) {
        auto reading = request.body().read();
        const QByteArray chunk = co_await reading;
        // An empty chunk marks the end of the body. If the agent has gone, dropAgent has queued
        // the error that the second loop reads.
        if (chunk.isEmpty() || !socket)
            break;
        socket->sendBinaryMessage(packFrame(RelayFrameType::requestBody, id, chunk));
        // Holds back further reads of the body while more than 4 MiB wait unsent, so a fast
        // uploader cannot pile up memory behind a slow agent.
        while (socket && socket->bytesToWrite() > kPauseAboveBytes) {
            auto pause = QCoro::sleepFor(10ms);
            co_await pause;
        }
    }
    if (socket)
        socket->sendBinaryMessage(packFrame(RelayFrameType::requestEnd, id));
    while (true) {
        // Checks the queue before each wait, as events may have arrived earlier or several may
        // follow one wake.
        while (pending->events.empty())
            co_await pending->wake.wait();
        const Event event = std::move(pending->events.front());
        pending->events.pop_front();
        switch (static_cast<RelayFrameType>(event.type)) {
        case RelayFrameType::responseHead: {
            const auto answer = nlohmann::json::parse(event.payload.cbegin(), event.payload.cend(), nullptr, false);
            response.setStatus(answer.value("status", 502));
            const nlohmann::json headers = answer.value("headers", nlohmann::json::object());
            for (const auto& [name, value] : headers.items()) {
                const QByteArray key = QByteArray::fromStdString(name);
                const QByteArray text = QByteArray::fromStdString(value.get<std::string>());
                // The length is set through its own call instead of being added as an ordinary
                // header.
                if (key.toLower() == "content-length")
                    response.setContentLength(text.toLongLong());
                else
                    response.headers().add(key, text);
            }
            break;
        }
        case RelayFrameType::responseBody: {
            auto writing = response.write(event.payload);
            co_await writing;
            break;
        }
        case RelayFrameType::responseEnd: {
            auto ending = response.end();
            co_await ending;
            co_return;
        }
        // Takes responseError, sent by the agent or queued by dropAgent, and any type not handled
        // above. Once headers are out the status can no longer change, so the failure leaves as an
        // exception.
        default: {
            if (response.headersSent())
                throw std::runtime_error("agent failed mid-answer");
            // A response head may already have filled in headers that were not sent yet; they
            // describe the lost answer and must not go out with the 502.
            response.headers() = HttpHeaders();
            auto sending = response.send(502, event.payload, "text/plain; charset=utf-8");
            co_await sending;
            co_return;
        }
        }
    }
}

} // namespace orbvane
