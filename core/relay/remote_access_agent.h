#pragma once

#include "core/http/http_headers.h"
#include "core/net/http_client.h"
#include "core/relay/fd_exhaustion.h"
#include "core/relay/local_replay.h"
#include "core/relay/relay_frame.h"
#include "core/relay/relayed_request_table.h"
#include "core/relay/remote_access_agent_config.h"
#include "core/util/clock.h"
#include "core/util/timer_source.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QWebSocket;

namespace orbvane {

// Makes one slot's (or one folder share's) local file server reachable
// through a relay with no inbound port: keeps one outgoing WebSocket to a
// relay, replays the requests that arrive on it as frames against
// 127.0.0.1 and streams the answers back. The same socket carries wake-ups
// between the account's devices and peer-link signals.
class RemoteAccessAgent : public QObject {
    Q_OBJECT
public:
    struct Services {
        const Clock& clock;
        TimerSource& timers;
        FdExhaustion& fdExhaustion;
        // The app's client: wake-ups, probes and the local replays.
        HttpClient& http;
    };

    RemoteAccessAgent(RemoteAccessAgentConfig config, Services services, QObject* parent = nullptr);
    ~RemoteAccessAgent() override;

    void start();
    QCoro::Task<void> stop();
    // Retry now-ish: the back-off starts again at 1 s.
    void kick();
    QCoro::Task<void> forceReconnect();
    // Posts a wake-up to every relay now and once more 12 s later.
    void notifyIndexChanged();
    bool sendP2pSignal(const QVariantMap& signal);
    // Whether the relay sees this device: true, false, or nothing when that
    // could not be told.
    QCoro::Task<std::optional<bool>> probeAddressable();

    bool isRunning() const { return _running; }
    bool isConnected() const { return _socket != nullptr; }
    // A ping went out that the relay has not answered yet.
    bool awaitsPong() const { return _pongAwaited; }
    QString currentRelay() const { return _currentRelay; }
    bool looksStale() const;
    bool looksDead() const;

    void dispatchFrame(quint8 type, quint32 id, const QByteArray& payload);

    // The relays of one connect cycle: the list's distinct non-empty
    // entries, the default host when none is left, the preferred relay alone
    // when it is among them.
    static QStringList orderedRelays(const QStringList& relays, const QString& preferred);
    static bool isStaleFor(bool connected, std::optional<qint64> lastActivityMs, qint64 nowMs);
    static bool isDeadFor(std::optional<qint64> connectStartMs, bool connected, qint64 nowMs, bool timerActive,
                          bool running);
    // Milliseconds the relay took to answer its health check, or kRelayDown.
    static QCoro::Task<qint64> pingRelayHealth(HttpClient& client, QString host);
    static QCoro::Task<void> fireAndForgetPost(HttpClient& client, QUrl url, FdExhaustion& fdExhaustion);
    static QUrl wakeUrl(const QString& host, const QString& token, const QString& deviceKey);
    // The probe against a given relay: false for 404 and 502, true for any
    // other answer, nothing when there was none.
    static QCoro::Task<std::optional<bool>> probeRelay(HttpClient& client, QString relay, QString token,
                                                       QString deviceKey, FdExhaustion& fdExhaustion);

    // The relay used when the list is empty; set by the build.
    static QString defaultApiHost();

    static constexpr qint64 kRelayDown = 1073741824;
    static constexpr qint64 kConnectTimeoutMs = 20000;
    static constexpr qint64 kPingIntervalMs = 30000;
    static constexpr qint64 kMinBackoffMs = 1000;
    static constexpr qint64 kMaxBackoffMs = 30000;
    static constexpr qint64 kBackoffResetAfterMs = 35000;
    static constexpr qint64 kBusyRetryMs = 5000;
    static constexpr qint64 kWakeRepeatMs = 12000;
    static constexpr qint64 kStaleAfterMs = 240000;
    static constexpr qint64 kDeadAttemptMs = 60000;
    // Reading the local answer pauses while the socket holds more than
    // kPauseAboveBytes unsent and resumes below kResumeBelowBytes.
    static constexpr qint64 kPauseAboveBytes = 4 * 1024 * 1024;
    static constexpr qint64 kResumeBelowBytes = 1024 * 1024;
    // A request whose body gets no frame for one to two of these periods is
    // dropped with its body.
    static constexpr qint64 kBodyStallMs = 60'000;
    // One message from the relay: a frame carries one chunk of a body
    // (64 KiB from the relays we know); a larger one ends the connection
    // before it is held whole.
    static constexpr qint64 kMaxMessageBytes = 16 * 1024 * 1024;

private:
    QCoro::Task<void> connectLoop();
    QCoro::Task<void> connectOnce();
    void adopt(std::unique_ptr<QWebSocket> socket, const QString& relay);
    void scheduleReconnect();
    void onSocketGone(QWebSocket* socket);
    void dropSocket();
    void onBinaryMessage(const QByteArray& message);
    void onPingTick();
    void dropStalledBodies();
    void postWake();
    QUrl agentUrl(const QString& relay) const;
    HttpHeaders replayHeaders(const RelayedRequest& request) const;
    QCoro::Task<void> handle(quint32 id, RelayedRequest request, QPointer<QWebSocket> socket);
    static QByteArray responseHeadPayload(const LocalReplay::Head& head);
    QCoro::Task<bool> waitForRoom(QPointer<QWebSocket> socket);
    bool sendFrame(const QPointer<QWebSocket>& socket, RelayFrameType type, quint32 id, const QByteArray& payload);

    RemoteAccessAgentConfig _config;
    Services _services;

    bool _running = false;
    std::unique_ptr<QWebSocket> _socket;
    bool _connecting = false;
    std::optional<qint64> _connectStartMs;
    QStringList _order;
    int _nextIndex = 0;
    QString _currentRelay;
    qint64 _backoffMs = kMinBackoffMs;
    std::unique_ptr<TimerHandle> _reconnectTimer;
    std::optional<qint64> _connectedAtMs;
    std::optional<qint64> _lastActivityMs;
    int _preferredFailures = 0;
    bool _unreachableReported = false;
    RelayedRequestTable _pending;
    std::unique_ptr<TimerHandle> _wakeRepeatTimer;
    std::unique_ptr<TimerHandle> _pingTimer;
    std::unique_ptr<TimerHandle> _stallTimer;
    bool _pongAwaited = false;
};

} // namespace orbvane
