/*
 * Serves a loopback HTTP port whose requests travel over the peer link as frames. onRequest()
 * gives a request an id and a queue in _pending, sendRequest() sends its head, body pieces and
 * end, and writeAnswer() then drains the queue into the HTTP response. onFrame() fills the queues
 * from the link, matching frames to requests by id, and wakes the writer. Failures take the same
 * way: a closed link or a failed send becomes a responseError event in the queue.
 */
#include "core/relay/peer_bridge_client.h"

#include "core/http/http_request.h"
#include "core/http/http_request_body.h"
#include "core/http/http_response.h"
#include "core/http/http_server.h"
#include "core/relay/bridge_frames.h"
#include "core/relay/relay_frame.h"
#include "core/util/app_error.h"

#include <nlohmann/json.hpp>

namespace orbvane {

namespace {

// These headers describe the connection and framing on the peer's side, while the answer is framed
// anew for the local connection. Expects the name already in lower case.
bool isDroppedAnswerHeader(const QByteArray& lower)
{
    return lower == "connection" || lower == "keep-alive" || lower == "upgrade" || lower == "transfer-encoding" ||
           lower == "content-length";
}

} // namespace

PeerBridgeClient::PeerBridgeClient(WebRtcPeerLink& link, QObject* parent) : QObject(parent), _link(link) {}

PeerBridgeClient::~PeerBridgeClient()
{
    failAll(kLinkClosed);
}

QCoro::Task<QString> PeerBridgeClient::start()
{
    _server = std::make_unique<HttpServer>(
        [this](HttpRequest& request, HttpResponse& response) { return onRequest(request, response); });
    // Port 0 lets the system pick a free port, which is read back below for the base address.
    if (!_server->listen(QHostAddress::LocalHost, 0))
        throw AppError(QStringLiteral("Мост к соседу не смог открыть порт: %1").arg(_server->errorString()));
    connect(&_link, &WebRtcPeerLink::received, this, &PeerBridgeClient::onFrame);
    connect(&_link, &WebRtcPeerLink::ended, this, [this] {
        _linkEnded = true;
        failAll(kLinkClosed);
    });
    // Read after connecting to the signal, so a link that closed before start() is noticed too and
    // requests get a 502 at once.
    _linkEnded = _link.isClosed();
    _baseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(_server->port());
    co_return _baseUrl;
}

QCoro::Task<void> PeerBridgeClient::stop()
{
    // Comes first so that answers still waiting receive their error event before the server is
    // closed.
    failAll(kLinkClosed);
    _link.disconnect(this);
    if (_server)
        _server->close();
    _server.reset();
    co_return;
}

QCoro::Task<void> PeerBridgeClient::onRequest(HttpRequest& request, HttpResponse& response)
{
    if (_linkEnded) {
        auto sending = response.send(502, kLinkClosed.toUtf8(), "text/plain; charset=utf-8");
        co_await sending;
        co_return;
    }
    const quint32 id = _nextId++;
    auto pending = std::make_shared<Pending>(this);
    // Registered before the first frame goes out: the peer may answer while the body is still
    // being sent, and onFrame() drops frames whose id is not here.
    _pending.insert_or_assign(id, pending);
    try {
        auto sendingRequest = sendRequest(id, request);
        co_await sendingRequest;
    } catch (const std::exception& error) {
        _pending.erase(id);
        // A failed send is queued like an error from the peer, so writeAnswer() stays the one
        // place that ends the answer. The entry is erased first, so later frames for this id are
        // ignored.
        pending->events.push_back({static_cast<quint8>(RelayFrameType::responseError), QByteArray(error.what())});
    }
    auto writing = writeAnswer(*pending, response);
    co_await writing;
}

QCoro::Task<void> PeerBridgeClient::sendRequest(quint32 id, HttpRequest& request)
{
    nlohmann::ordered_json headers = nlohmann::ordered_json::object();
    for (const auto& [name, value] : request.headers.fields()) {
        if (isRequestHopHeader(name.toLower()))
            continue;
        const std::string key = name.toStdString();
        // A JSON object holds one value per key, so repeated fields are joined: "a" and "b" under
        // the same name become "a, b".
        headers[key] =
            headers.contains(key) ? headers[key].get<std::string>() + ", " + value.toStdString() : value.toStdString();
    }
    const nlohmann::ordered_json head{
        {"method", request.method.toStdString()}, {"path", request.target.toStdString()}, {"headers", headers}};
    _link.send(packFrame(RelayFrameType::requestHead, id, QByteArray::fromStdString(head.dump())));
    while (true) {
        auto reading = request.body().read();
        const QByteArray chunk = co_await reading;
        if (chunk.isEmpty())
            break;
        for (const QByteArray& piece : splitBridgeChunks(chunk))
            _link.send(packFrame(RelayFrameType::requestBody, id, piece));
        // Waiting after each chunk lets a slow link hold back the reading of the request, so a
        // large upload does not pile up in the link.
        auto room = _link.waitForRoom();
        co_await room;
    }
    _link.send(packFrame(RelayFrameType::requestEnd, id));
}

QCoro::Task<void> PeerBridgeClient::writeAnswer(Pending& pending, HttpResponse& response)
{
    while (true) {
        // The queue is checked again after each wake, because one wake may stand for several
        // events or for one already taken.
        while (pending.events.empty())
            co_await pending.wake.wait();
        Event event = std::move(pending.events.front());
        pending.events.pop_front();
        switch (static_cast<RelayFrameType>(event.type)) {
        case RelayFrameType::responseHead: {
            // Parsing is told not to throw; a head that is no JSON object counts as an empty one,
            // giving status 200 and no headers.
            auto head = nlohmann::json::parse(event.payload.cbegin(), event.payload.cend(), nullptr, false);
            if (!head.is_object())
                head = nlohmann::json::object();
            const auto status = head.find("status");
            response.setStatus(status != head.end() && status->is_number_integer() ? status->get<int>() : 200);
            if (const auto headers = head.find("headers"); headers != head.end() && headers->is_object()) {
                for (const auto& [name, value] : headers->items()) {
                    const QByteArray key = QByteArray::fromStdString(name);
                    if (!isDroppedAnswerHeader(key.toLower()))
                        response.headers().add(key, QByteArray::fromStdString(
                                                        value.is_string() ? value.get<std::string>() : value.dump()));
                }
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
        // onFrame() lets only the four response types through and local failures use
        // responseError, so this branch handles errors.
        default: {
            if (response.headersSent()) {
                // The status is out already; all that is left is to cut the
                // answer short.
                throw AppError(QString::fromUtf8(event.payload));
            }
            // Drops headers taken from a peer's head that has not been sent yet, since they
            // describe an answer this 502 replaces.
            response.headers() = HttpHeaders();
            auto sending = response.send(502, event.payload, "text/plain; charset=utf-8");
            co_await sending;
            co_return;
        }
        }
    }
}

void PeerBridgeClient::onFrame(const QByteArray& message)
{
    const auto frame = unpackFrame(message);
    if (!frame)
        return;
    const auto it = _pending.find(frame->id);
    if (it == _pending.end())
        return;
    const auto type = static_cast<RelayFrameType>(frame->type);
    if (type != RelayFrameType::responseHead && type != RelayFrameType::responseBody &&
        type != RelayFrameType::responseEnd && type != RelayFrameType::responseError)
        return;
    // Holds the entry past the erase below, which invalidates the iterator. The final event ends
    // the id's life in the map, while onRequest() keeps its own reference and can still drain the
    // queue.
    const std::shared_ptr<Pending> pending = it->second;
    if (type == RelayFrameType::responseEnd || type == RelayFrameType::responseError)
        _pending.erase(it);
    pending->events.push_back({frame->type, frame->payload});
    pending->wake.wake();
}

void PeerBridgeClient::failAll(const QString& why)
{
    // The map is emptied before anyone is woken, so a change to _pending during the loop cannot
    // disturb the iteration.
    auto pending = std::move(_pending);
    _pending.clear();
    for (auto& [id, entry] : pending) {
        entry->events.push_back({static_cast<quint8>(RelayFrameType::responseError), why.toUtf8()});
        entry->wake.wake();
    }
}

} // namespace orbvane
