#pragma once

#include "core/http/wake_signal.h"
#include "core/relay/web_rtc_peer_link.h"

#include <QCoroTask>
#include <QObject>

#include <deque>
#include <map>
#include <memory>

namespace orbvane {

class HttpRequest;
class HttpResponse;
class HttpServer;

// Makes a peer's file server look like a local HTTP server: listens on a
// loopback port and forwards every request it gets over the peer link as
// frames, writing the peer's answer back.
class PeerBridgeClient : public QObject {
    Q_OBJECT
public:
    explicit PeerBridgeClient(WebRtcPeerLink& link, QObject* parent = nullptr);
    ~PeerBridgeClient() override;

    // Returns "http://127.0.0.1:<port>/". Throws AppError when it cannot
    // listen.
    QCoro::Task<QString> start();
    QString baseUrl() const { return _baseUrl; }
    QCoro::Task<void> stop();

    static inline const QString kLinkClosed = QStringLiteral("канал до соседа закрыт");

private:
    struct Event {
        quint8 type = 0;
        QByteArray payload;
    };
    struct Pending {
        explicit Pending(QObject* context) : wake(context) {}
        std::deque<Event> events;
        WakeSignal wake;
    };

    QCoro::Task<void> onRequest(HttpRequest& request, HttpResponse& response);
    QCoro::Task<void> sendRequest(quint32 id, HttpRequest& request);
    QCoro::Task<void> writeAnswer(Pending& pending, HttpResponse& response);
    void onFrame(const QByteArray& message);
    void failAll(const QString& why);

    WebRtcPeerLink& _link;
    std::unique_ptr<HttpServer> _server;
    QString _baseUrl;
    quint32 _nextId = 1;
    bool _linkEnded = false;
    std::map<quint32, std::shared_ptr<Pending>> _pending;
};

} // namespace orbvane
