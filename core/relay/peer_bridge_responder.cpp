/*
 * Answers requests arriving as frames by replaying them against a local server. onFrame() feeds
 * head, body and end frames into _inFlight; the end frame yields a complete request, which
 * replay() runs detached and answers with a head, body pieces and an end, or an error. Several
 * replays may interleave on the link, told apart by the request's id. They share _stopping,
 * through which stop() and the destructor cut them.
 */
#include "core/relay/peer_bridge_responder.h"

#include "core/diagnostics/error_reporter.h"
#include "core/http/hop_by_hop.h"
#include "core/relay/bridge_frames.h"
#include "core/relay/local_replay.h"

#include <nlohmann/json.hpp>

namespace orbvane {

PeerBridgeResponder::PeerBridgeResponder(WebRtcPeerLink& link, quint16 localPort, HttpClient& http,
                                         RelayedRequestLimits limits, QObject* parent)
    : QObject(parent), _link(link), _http(http), _inFlight(localPort, limits)
{
}

PeerBridgeResponder::~PeerBridgeResponder()
{
    // Replays run detached and can outlast this object; their tokens share the stop state, so the
    // request still reaches them.
    _stopping.request_stop();
}

void PeerBridgeResponder::start()
{
    connect(&_link, &WebRtcPeerLink::received, this, &PeerBridgeResponder::onFrame);
    // Bodies still waiting for their end frame never get one now.
    connect(&_link, &WebRtcPeerLink::ended, this, [this] { _inFlight.clear(); });
}

QCoro::Task<void> PeerBridgeResponder::stop()
{
    _link.disconnect(this);
    _inFlight.clear();
    // The replays still running are cut, as they were when the responder
    // made its own network stack anew.
    _stopping.request_stop();
    // A stop source stays stopped once asked, so a new one is needed for replays begun after
    // another start(). Those already running hold tokens of the old one.
    _stopping = std::stop_source();
    co_return;
}

void PeerBridgeResponder::onFrame(const QByteArray& message)
{
    const auto frame = unpackFrame(message);
    if (!frame)
        return;
    switch (static_cast<RelayFrameType>(frame->type)) {
    case RelayFrameType::requestHead: {
        const auto result = _inFlight.onHead(frame->id, frame->payload);
        // Only a refusal is reported at this point; an accepted head gets its reply from replay()
        // after the end frame.
        if (result.verdict != RelayedRequestTable::HeadVerdict::Accepted)
            send(RelayFrameType::responseError, frame->id, result.error);
        return;
    }
    case RelayFrameType::requestBody:
        if (const auto error = _inFlight.onBody(frame->id, frame->payload))
            send(RelayFrameType::responseError, frame->id, *error);
        return;
    case RelayFrameType::requestEnd: {
        // With no request under this id, for example after its head was refused, the end frame
        // goes unanswered.
        auto request = _inFlight.onEnd(frame->id);
        if (!request)
            return;
        // Replays run side by side; none is awaited here.
        ErrorReporter::runDetached(replay(frame->id, std::move(*request)));
        return;
    }
    default:
        return;
    }
}

void PeerBridgeResponder::send(RelayFrameType type, quint32 id, const QByteArray& payload)
{
    _link.send(packFrame(type, id, payload));
}

QCoro::Task<void> PeerBridgeResponder::replay(quint32 id, RelayedRequest request)
{
    // The responder may be destroyed while this coroutine is suspended. Members may be touched
    // after a co_await only once this pointer has been checked again.
    QPointer<PeerBridgeResponder> self(this);
    try {
        HttpHeaders headers;
        for (const auto& [name, value] : request.headers.fields()) {
            if (!isRequestHopHeader(name.toLower()))
                headers.add(name, value);
        }
        LocalReplay local(_http, request.method, request.url, headers, request.body.get(), _stopping.get_token());
        auto heading = local.head();
        const LocalReplay::Head answer = co_await heading;
        if (!self)
            co_return;
        nlohmann::ordered_json answerHeaders = nlohmann::ordered_json::object();
        for (const auto& [name, value] : answer.headers.fields()) {
            if (isHopByHop(name))
                continue;
            const std::string key = name.toStdString();
            // A value holding several lines is flattened, so "a\nb" becomes "a, b", the same form
            // that repeated names get below.
            const std::string text = QByteArray(value).replace('\n', ", ").toStdString();
            answerHeaders[key] =
                answerHeaders.contains(key) ? answerHeaders[key].get<std::string>() + ", " + text : text;
        }
        const nlohmann::ordered_json responseHead{{"status", answer.status}, {"headers", answerHeaders}};
        send(RelayFrameType::responseHead, id, QByteArray::fromStdString(responseHead.dump()));
        while (true) {
            // Room is awaited before the next piece is read, so a slow link stops the pulling and
            // thereby holds back the local server.
            auto room = _link.waitForRoom();
            co_await room;
            if (!self)
                co_return;
            // With the link gone nobody can receive an end or error frame, so the replay is cut
            // without one.
            if (_link.isClosed()) {
                local.abort();
                co_return;
            }
            auto reading = local.read();
            const QByteArray chunk = co_await reading;
            if (!self)
                co_return;
            // An empty piece marks the end of the body; an answer without a body thus sends its
            // head and end frames only.
            if (chunk.isEmpty())
                break;
            for (const QByteArray& piece : splitBridgeChunks(chunk))
                send(RelayFrameType::responseBody, id, piece);
        }
        send(RelayFrameType::responseEnd, id);
    } catch (const std::exception& error) {
        // This can follow a head already sent, so the receiver must accept an error in the middle
        // of an answer.
        if (self)
            send(RelayFrameType::responseError, id, QByteArray(error.what()));
    }
}

} // namespace orbvane
