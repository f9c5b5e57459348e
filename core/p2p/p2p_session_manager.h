#pragma once

#include "core/p2p/p2p_host.h"
#include "core/p2p/web_rtc_session.h"
#include "core/util/clock.h"
#include "core/util/route_table.h"
#include "core/util/timer_source.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace orbvane {

class HttpClient;

class AsyncGate;
class PeerBridgeClient;
class PeerBridgeResponder;

// Direct links to the account's other devices: one WebRTC session per peer,
// negotiated over the relay's signals. Over the channel this side opened it
// runs a bridge client (the peer's file server at a loopback address), on
// the channel the peer opened a responder that serves the peer from the
// local file server. The device whose key sorts first offers; the other
// invites it to.
class P2pSessionManager : public QObject {
    Q_OBJECT
public:
    struct Services {
        const Clock& clock;
        TimerSource& timers;
        P2pHost& host;
        // The app's client, for the responders' local replays.
        HttpClient& http;
    };

    struct PeerState {
        QString device;
        std::optional<QString> authority;
        bool busy = false;
        std::optional<qint64> cooldownUntil;
    };

    P2pSessionManager(QString deviceKey, Services services, WebRtcSession::Options sessionOptions,
                      QObject* parent = nullptr);
    ~P2pSessionManager() override;

    void setDeviceKey(const QString& deviceKey) { _deviceKey = deviceKey; }
    QString deviceKey() const { return _deviceKey; }

    QCoro::Task<void> onSignal(QVariantMap signal);
    // The peer's bridge authority "127.0.0.1:<port>", or nothing when there
    // is none yet.
    QCoro::Task<std::optional<QString>> ensureBridge(QString peer);
    // False for a while after the relay left a "turn" request unanswered.
    bool available() const;
    // Ends every bridge and every wait: a setup still waiting gives nothing.
    QCoro::Task<void> stopAll();
    std::vector<PeerState> peers() const;

    static constexpr qint64 kIceListMaxAgeMs = 6LL * 60 * 60 * 1000;
    static constexpr qint64 kTurnReplyWaitMs = 4000;
    static constexpr qint64 kOffAfterSilentRelayMs = 30LL * 60 * 1000;
    static constexpr qint64 kLinkWaitMs = 10000;
    static constexpr qint64 kCooldownMs = 900000;

private:
    struct Peer {
        std::unique_ptr<WebRtcSession> session;
        std::unique_ptr<PeerBridgeClient> client;
        std::unique_ptr<PeerBridgeResponder> responder;
        std::optional<QString> authority;
        std::optional<qint64> cooldownUntil;
        bool busy = false;
    };
    struct TurnRequest;

    // A signal kind's handler gets the sender ("from") and the whole signal.
    using SignalHandler = QCoro::Task<void> (P2pSessionManager::*)(QString from, QVariantMap signal);
    static const RouteTable<QString, SignalHandler>& signalKinds();

    QCoro::Task<std::optional<QVariantList>> ensureIceServers();
    QCoro::Task<void> onTurn(QString from, QVariantMap signal);
    QCoro::Task<void> onUnreachable(QString from, QVariantMap signal);
    QCoro::Task<void> onInvite(QString from, QVariantMap signal);
    QCoro::Task<void> onIce(QString from, QVariantMap signal);
    QCoro::Task<void> onBye(QString from, QVariantMap signal);
    // A "turn" request still waiting ends without a list.
    void endTurnWait();
    QCoro::Task<void> onOffer(QString from, QVariantMap signal);
    QCoro::Task<void> onAnswer(QString from, QVariantMap signal);
    QCoro::Task<WebRtcPeerLink*> waitForLink(QPointer<WebRtcSession> session, bool local);
    QCoro::Task<QString> openBridge(QString peer, std::shared_ptr<Peer> record, WebRtcPeerLink* link);
    QCoro::Task<void> bridgeWhenLinked(QString peer, std::shared_ptr<Peer> record, QPointer<WebRtcSession> session);
    QCoro::Task<void> serveWhenLinked(std::shared_ptr<Peer> record, QPointer<WebRtcSession> session);
    QCoro::Task<void> dropPeer(QString peer, bool cooldown);
    QCoro::Task<void> failSetup(QString peer, QString error);
    std::shared_ptr<Peer> peerRecord(const QString& peer);
    std::shared_ptr<Peer> knownPeer(const QString& peer) const;
    void startSession(Peer& record, const QString& peer);

    QString _deviceKey;
    Services _services;
    WebRtcSession::Options _sessionOptions;
    std::map<QString, std::shared_ptr<Peer>> _peers;
    std::optional<QVariantList> _iceServers;
    qint64 _iceFetchedAtMs = 0;
    std::optional<qint64> _offSinceMs;
    std::shared_ptr<TurnRequest> _turnRequest;
};

} // namespace orbvane
