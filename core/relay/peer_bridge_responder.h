#pragma once

#include "core/relay/relay_frame.h"
#include "core/relay/relayed_request_table.h"
#include "core/relay/web_rtc_peer_link.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <stop_token>

namespace orbvane {
class HttpClient;
}

namespace orbvane {

// The peer's end of the bridge: replays the requests that arrive over the
// link against the local file server on 127.0.0.1 and sends the answers
// back as frames. It adds and removes no headers of its own, so requests
// reach the server with the peer's own credentials and identity headers.
// What the peer may make it hold and send on is checked and capped as
// RelayedRequestTable says.
class PeerBridgeResponder : public QObject {
    Q_OBJECT
public:
    // `http` is the app's client, outliving the responder.
    PeerBridgeResponder(WebRtcPeerLink& link, quint16 localPort, HttpClient& http, RelayedRequestLimits limits = {},
                        QObject* parent = nullptr);
    ~PeerBridgeResponder() override;

    void start();
    QCoro::Task<void> stop();

private:
    void onFrame(const QByteArray& message);
    QCoro::Task<void> replay(quint32 id, RelayedRequest request);
    void send(RelayFrameType type, quint32 id, const QByteArray& payload = {});

    WebRtcPeerLink& _link;
    HttpClient& _http;
    std::stop_source _stopping;
    RelayedRequestTable _inFlight;
};

} // namespace orbvane
