/*
 * Keeps one outgoing WebSocket to a relay and answers the requests that arrive over it by
 * replaying them against the local server. connectLoop guards a single attempt, connectOnce opens
 * the socket, and adopt installs it with its timers and signal handlers. Incoming messages go
 * through dispatchFrame into the request table, and a complete request gets its own detached
 * handle coroutine that streams the response back. A lost socket or failed attempt leads to
 * scheduleReconnect, whose delay grows. Coroutines can outlive both the agent and the socket, so
 * they hold QPointers and test them after a suspension before touching members.
 */
#include "core/relay/remote_access_agent.h"

#include "core/diagnostics/error_reporter.h"
#include "core/http/hop_by_hop.h"
#include "core/network/billing_api_options.h"
#include "core/relay/local_replay.h"
#include "core/util/json_qstring.h"
#include "core/util/log_categories.h"

#include <QCoroTimer>
#include <QCoroWebSocket>
#include <QElapsedTimer>
#include <QSslSocket>
#include <QWebSocket>

#include <nlohmann/json.hpp>

namespace orbvane {

namespace {

using namespace std::chrono_literals;

constexpr qint64 kPostLimitMs = 4000;
constexpr qint64 kProbeLimitMs = 8000;

// Expects a lower-case name. replayHeaders uses it to drop such fields sent by the far end, so the
// local server sees only the ones this agent adds.
bool isCallerOrbvaneHeader(const QByteArray& lowerName)
{
    return lowerName.startsWith("x-orbvane-");
}

// What the socket still holds unsent. Over TLS, QWebSocket::bytesToWrite()
// counts only plaintext not yet encrypted; the encrypted bytes waiting for
// the network sit in the TLS socket it owns.
qint64 unsentBytes(const QWebSocket& socket)
{
    qint64 unsent = socket.bytesToWrite();
    if (const auto* tls = socket.findChild<QSslSocket*>())
        unsent += tls->encryptedBytesToWrite();
    return unsent;
}

// Encodes separators too, so "a&b" becomes "a%26b" and cannot start a new query parameter. The
// result is plain ASCII, which makes the Latin-1 conversion lossless.
QString componentEncoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

std::optional<nlohmann::json> parseObject(const QByteArray& payload)
{
    auto json = nlohmann::json::parse(payload.cbegin(), payload.cend(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return json;
}

// Converts recursively. JSON null becomes an invalid QVariant, which variantToJson turns back into
// null.
QVariant toVariant(const nlohmann::json& json)
{
    switch (json.type()) {
    case nlohmann::json::value_t::null:
        return {};
    case nlohmann::json::value_t::boolean:
        return json.get<bool>();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return json.get<qint64>();
    case nlohmann::json::value_t::number_float:
        return json.get<double>();
    case nlohmann::json::value_t::string:
        return QString::fromStdString(json.get<std::string>());
    case nlohmann::json::value_t::array: {
        QVariantList list;
        for (const auto& item : json)
            list.append(toVariant(item));
        return list;
    }
    case nlohmann::json::value_t::object: {
        QVariantMap map;
        for (const auto& [key, value] : json.items())
            map.insert(QString::fromStdString(key), toVariant(value));
        return map;
    }
    default:
        return {};
    }
}

nlohmann::json variantToJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return nullptr;
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QVariantList: {
        nlohmann::json list = nlohmann::json::array();
        for (const QVariant& item : value.toList())
            list.push_back(variantToJson(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        nlohmann::json map = nlohmann::json::object();
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            map[it.key().toStdString()] = variantToJson(it.value());
        return map;
    }
    // Strings have no case of their own and are handled here, together with types not listed
    // above, which are sent as whatever toString() gives.
    default:
        return value.toString().toStdString();
    }
}

} // namespace

// _pending reads the member _config, since the parameter has been moved from by then; _config must
// therefore stay declared before _pending in the class.
RemoteAccessAgent::RemoteAccessAgent(RemoteAccessAgentConfig config, Services services, QObject* parent)
    : QObject(parent), _config(std::move(config)), _services(services),
      _pending(_config.boundPort, _config.requestLimits)
{
}

RemoteAccessAgent::~RemoteAccessAgent()
{
    // Cleared first, because scheduleReconnect and connectLoop both do nothing once it is false.
    _running = false;
    dropSocket();
}

QString RemoteAccessAgent::defaultApiHost()
{
    return QUrl(BillingApiOptions::defaultAccountBase()).host();
}

// Trims the hosts and drops blanks and repeats: {" a ", "b", "a"} gives a, b. A preferred host
// found in that list becomes the only one, so there is no falling back to the others; one that is
// not in the list is ignored. An empty list gives the default host.
QStringList RemoteAccessAgent::orderedRelays(const QStringList& relays, const QString& preferred)
{
    QStringList order;
    for (const QString& relay : relays) {
        const QString host = relay.trimmed();
        if (!host.isEmpty() && !order.contains(host))
            order.append(host);
    }
    if (order.isEmpty())
        return {defaultApiHost()};
    if (!preferred.isEmpty() && order.contains(preferred))
        return {preferred};
    return order;
}

// Without a recorded activity time a connection does not count as stale, and neither does one
// silent for exactly kStaleAfterMs.
bool RemoteAccessAgent::isStaleFor(bool connected, std::optional<qint64> lastActivityMs, qint64 nowMs)
{
    return connected && lastActivityMs && nowMs - *lastActivityMs > kStaleAfterMs;
}

// Dead means the agent should be running, yet nothing will bring it a connection: no socket, no
// retry timer, and either no attempt under way or one older than kDeadAttemptMs.
bool RemoteAccessAgent::isDeadFor(std::optional<qint64> connectStartMs, bool connected, qint64 nowMs, bool timerActive,
                                  bool running)
{
    if (!running || connected || timerActive)
        return false;
    return !connectStartMs || nowMs - *connectStartMs > kDeadAttemptMs;
}

bool RemoteAccessAgent::looksStale() const
{
    return isStaleFor(isConnected(), _lastActivityMs, _services.clock.nowMs());
}

bool RemoteAccessAgent::looksDead() const
{
    // The start time counts only while an attempt is under way; otherwise nullopt is passed, which
    // isDeadFor reads as no attempt at all.
    return isDeadFor(_connecting ? _connectStartMs : std::nullopt, isConnected(), _services.clock.nowMs(),
                     _reconnectTimer && _reconnectTimer->isActive(), _running);
}

void RemoteAccessAgent::start()
{
    if (_running)
        return;
    // Must be set before connectLoop starts, which returns at once when the agent is not running.
    _running = true;
    ErrorReporter::runDetached(connectLoop());
}

QCoro::Task<void> RemoteAccessAgent::stop()
{
    // An open already in progress is not cancelled here. connectOnce looks at this flag when it
    // resumes and, if it is still false, lets the new socket go instead of adopting it.
    _running = false;
    _reconnectTimer.reset();
    _wakeRepeatTimer.reset();
    _connecting = false;
    _connectStartMs.reset();
    _pending.clear();
    _order.clear();
    _nextIndex = 0;
    _currentRelay.clear();
    _preferredFailures = 0;
    _unreachableReported = false;
    dropSocket();
    co_return;
}

void RemoteAccessAgent::kick()
{
    if (!_running)
        return;
    // Clearing the flag lets the scheduled connectLoop begin a fresh attempt instead of waiting
    // behind one that hangs. If a socket is in place, that loop returns at once and the connection
    // stays.
    _connecting = false;
    _connectStartMs.reset();
    _backoffMs = kMinBackoffMs;
    scheduleReconnect();
}

// dropSocket cuts the signal handlers before closing, so onSocketGone will not run for this socket
// and the retry has to be scheduled here. On a stopped agent only the socket is dropped.
QCoro::Task<void> RemoteAccessAgent::forceReconnect()
{
    dropSocket();
    if (_running)
        scheduleReconnect();
    co_return;
}

void RemoteAccessAgent::scheduleReconnect()
{
    if (!_running)
        return;
    // A connection that lasted at least kBackoffResetAfterMs puts the delay back to its minimum; a
    // shorter one lets it keep growing, so a relay that accepts and soon hangs up is not retried
    // at full speed. This has to read _connectedAtMs before the reset below.
    if (_connectedAtMs && _services.clock.nowMs() - *_connectedAtMs >= kBackoffResetAfterMs)
        _backoffMs = kMinBackoffMs;
    _connectedAtMs.reset();
    _reconnectTimer = _services.timers.oneShot(_backoffMs, [this] { ErrorReporter::runDetached(connectLoop()); });
    if (_config.onRetryScheduled)
        _config.onRetryScheduled(_backoffMs);
    // Doubled only after the timer and the callback have used the current value: starting from d
    // the waits are d, 2d, 4d and so on, up to kMaxBackoffMs.
    _backoffMs = std::clamp(_backoffMs * 2, kMinBackoffMs, kMaxBackoffMs);
}

QCoro::Task<void> RemoteAccessAgent::connectLoop()
{
    if (!_running || _socket)
        co_return;
    // Another attempt is still opening a socket. Looking again after kBusyRetryMs avoids two
    // attempts at once and leaves the backoff delay as it is.
    if (_connecting) {
        _reconnectTimer = _services.timers.oneShot(kBusyRetryMs, [this] { ErrorReporter::runDetached(connectLoop()); });
        co_return;
    }
    _connecting = true;
    _connectStartMs = _services.clock.nowMs();
    QPointer<RemoteAccessAgent> self(this);
    try {
        auto attempt = connectOnce();
        co_await attempt;
    } catch (const std::exception& error) {
        // The agent may have been destroyed while the attempt was suspended, so no member may be
        // touched before this test.
        if (!self)
            co_return;
        qCWarning(lcRelay) << "connect attempt failed:" << error.what();
        // Only thrown errors are rescheduled here; for a relay that merely was not reached,
        // connectOnce has already set the retry timer.
        scheduleReconnect();
    }
    if (!self)
        co_return;
    _connecting = false;
    _connectStartMs.reset();
}

// Optional parameters are sent only when they say something: name and lang when set, share only
// when on, sync only when off.
QUrl RemoteAccessAgent::agentUrl(const QString& relay) const
{
    QString query = QStringLiteral("token=") + componentEncoded(_config.token);
    query += QStringLiteral("&device=") + componentEncoded(_config.deviceKey);
    if (!_config.deviceName.isEmpty())
        query += QStringLiteral("&name=") + componentEncoded(_config.deviceName);
    if (!_config.language.isEmpty())
        query += QStringLiteral("&lang=") + componentEncoded(_config.language);
    if (_config.share)
        query += QStringLiteral("&share=1");
    if (!_config.syncEnabled)
        query += QStringLiteral("&sync=0");
    return QUrl(QStringLiteral("wss://") + relay + QStringLiteral("/fs-agent?") + query);
}

QCoro::Task<void> RemoteAccessAgent::connectOnce()
{
    // Builds the order at the first attempt and again once its hosts are used up. With relays a
    // and b, the attempts use index 0 and 1, and at 2 the list is rebuilt and starts over with a.
    if (_order.isEmpty() || _nextIndex >= _order.size()) {
        _order = orderedRelays(_config.relays, _config.preferredRelay);
        _nextIndex = 0;
    }
    if (!_running)
        co_return;
    const QString relay = _order.at(_nextIndex);
    auto socket = std::make_unique<QWebSocket>();
    // Both limits are set because a WebSocket message may be split over several frames: one bounds
    // the whole, the other a single piece.
    socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
    QPointer<RemoteAccessAgent> self(this);
    // A relay may send frames right behind its handshake, before this
    // coroutine resumes; they are held and handled once the socket is ours.
    auto early = std::make_shared<QList<QByteArray>>();
    // The lambda shares ownership of the list, and with the agent as context object the connection
    // ends by itself if the agent is destroyed during the wait.
    const auto holding = connect(socket.get(), &QWebSocket::binaryMessageReceived, this,
                                 [early](const QByteArray& message) { early->append(message); });
    auto opening = qCoro(*socket).open(agentUrl(relay), std::chrono::milliseconds(kConnectTimeoutMs));
    const bool opened = co_await opening;
    if (!self)
        co_return;
    // The socket may have closed again between its handshake and the moment this coroutine
    // resumes, so the state is tested as well as the result.
    if (!opened || socket->state() != QAbstractSocket::ConnectedState) {
        const QString why = socket->errorString();
        qCInfo(lcRelay).noquote() << "relay" << relay << "not reached:" << why;
        _services.fdExhaustion.noteIf(why, QStringLiteral("RemoteAccessAgent._connectOnce"));
        // The next attempt takes the next host. With a single preferred relay the index then
        // reaches the end, so the list is rebuilt and the same host is tried again.
        ++_nextIndex;
        if (!_config.preferredRelay.isEmpty() && _config.preferredRelay == relay) {
            ++_preferredFailures;
            // The first failure is passed over, the second in a row (2 > 1) is reported, and later
            // ones stay silent until adopt or stop clears the flag.
            if (_preferredFailures > 1 && !_unreachableReported) {
                _unreachableReported = true;
                if (_config.onRelayUnreachable)
                    _config.onRelayUnreachable(relay);
            }
        }
        scheduleReconnect();
        co_return;
    }
    // stop() ran while the socket was opening; returning destroys the socket, which is still owned
    // here.
    if (!_running)
        co_return;
    // Has to come before adopt connects the real handler, or a message would reach both. Nothing
    // suspends between here and the loop below, so no message slips through and the held ones keep
    // their place ahead of new ones.
    disconnect(holding);
    QWebSocket* raw = socket.get();
    adopt(std::move(socket), relay);
    for (const QByteArray& message : *early) {
        // Handling a frame can run callbacks that drop or replace the socket. The remaining frames
        // belong to the old connection and are left out.
        if (_socket.get() != raw)
            break;
        onBinaryMessage(message);
    }
}

void RemoteAccessAgent::onBinaryMessage(const QByteArray& message)
{
    // Noted before unpacking, so even a message that is no valid frame shows that the relay is
    // alive.
    _lastActivityMs = _services.clock.nowMs();
    if (const auto frame = unpackFrame(message))
        dispatchFrame(frame->type, frame->id, frame->payload);
}

void RemoteAccessAgent::adopt(std::unique_ptr<QWebSocket> socket, const QString& relay)
{
    QWebSocket* raw = socket.get();
    _socket = std::move(socket);
    const qint64 now = _services.clock.nowMs();
    _connectedAtMs = now;
    _lastActivityMs = now;
    // After a loss the retries begin again with the first host of the order, not with the one
    // after this relay.
    _nextIndex = 0;
    _currentRelay = relay;
    _preferredFailures = 0;
    // A ping left unanswered on the previous socket must not make the first tick drop this one.
    _pongAwaited = false;
    _pingTimer = _services.timers.periodic(kPingIntervalMs, [this] { onPingTick(); });
    _stallTimer = _services.timers.periodic(kBodyStallMs, [this] { dropStalledBodies(); });
    connect(raw, &QWebSocket::binaryMessageReceived, this, &RemoteAccessAgent::onBinaryMessage);
    connect(raw, &QWebSocket::textMessageReceived, this, [this] { _lastActivityMs = _services.clock.nowMs(); });
    connect(raw, &QWebSocket::pong, this, [this] { _pongAwaited = false; });
    // The raw pointer tells onSocketGone which socket the signal is about. A failure may raise
    // both error and disconnected; the first one handled drops the socket and cuts the other
    // connection.
    connect(raw, &QWebSocket::disconnected, this, [this, raw] { onSocketGone(raw); });
    connect(raw, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, raw] { onSocketGone(raw); });
    qCInfo(lcRelay).noquote() << "connected to relay" << relay;
    if (_unreachableReported) {
        _unreachableReported = false;
        if (_config.onRelayReachable)
            _config.onRelayReachable();
    }
    // The callbacks come last, when the socket, the timers and _currentRelay are already in place
    // for code that calls back into the agent.
    if (_config.onRelay)
        _config.onRelay(relay);
    if (_config.onConnected)
        _config.onConnected();
}

// One flag covers both steps: a tick sends a ping and sets it, a pong clears it, and a tick that
// finds it still set gives the socket up. A relay that falls silent is thus noticed within about
// two intervals of kPingIntervalMs.
void RemoteAccessAgent::onPingTick()
{
    if (!_socket)
        return;
    if (_pongAwaited) {
        qCInfo(lcRelay) << "relay left a ping unanswered, dropping the socket";
        onSocketGone(_socket.get());
        return;
    }
    _pongAwaited = true;
    _socket->ping();
}

void RemoteAccessAgent::dropStalledBodies()
{
    const QPointer<QWebSocket> socket(_socket.get());
    for (const quint32 id : _pending.dropStalled()) {
        qCInfo(lcRelay) << "dropped relayed request" << id << "whose body stopped arriving";
        // The table has already dropped the request; this frame is what tells the far end. Later
        // frames for the id are ignored.
        sendFrame(socket, RelayFrameType::responseError, id, QByteArray("Тело запроса не пришло вовремя"));
    }
}

void RemoteAccessAgent::onSocketGone(QWebSocket* socket)
{
    // A signal from a socket that has already been replaced must not tear down its successor.
    if (socket != _socket.get())
        return;
    dropSocket();
    scheduleReconnect();
}

// Safe to call without a socket; the table and the timers are reset either way. Requests still
// arriving are discarded because their ids mean something only on the connection they came over.
void RemoteAccessAgent::dropSocket()
{
    _pending.clear();
    _pingTimer.reset();
    _stallTimer.reset();
    if (!_socket)
        return;
    // Once _socket is empty, replays still running for the old socket fail the comparison in
    // sendFrame and waitForRoom and stop sending.
    QWebSocket* old = _socket.release();
    // Cuts the agent's own handlers before close(), so this deliberate closing is not taken for a
    // loss that calls for a reconnect.
    old->disconnect(this);
    // Closing may finish later, so the socket deletes itself when it is done. If close() ends it
    // at once, the state check below covers it; a second deleteLater does no harm.
    connect(old, &QWebSocket::disconnected, old, &QObject::deleteLater);
    old->close();
    if (old->state() == QAbstractSocket::UnconnectedState)
        old->deleteLater();
}

void RemoteAccessAgent::dispatchFrame(quint8 type, quint32 id, const QByteArray& payload)
{
    switch (static_cast<RelayFrameType>(type)) {
    case RelayFrameType::requestHead: {
        const auto result = _pending.onHead(id, payload);
        // Only a refusal is answered. A malformed head is dropped without a reply.
        if (result.verdict == RelayedRequestTable::HeadVerdict::Refused)
            sendFrame(QPointer<QWebSocket>(_socket.get()), RelayFrameType::responseError, id, result.error);
        return;
    }
    case RelayFrameType::requestBody: {
        if (const auto error = _pending.onBody(id, payload))
            sendFrame(QPointer<QWebSocket>(_socket.get()), RelayFrameType::responseError, id, *error);
        return;
    }
    case RelayFrameType::requestEnd: {
        auto request = _pending.onEnd(id);
        // The request was refused or dropped earlier, or its head never came; there is nothing to
        // replay.
        if (!request)
            return;
        // Replays run side by side; none is awaited here.
        ErrorReporter::runDetached(handle(id, std::move(*request), QPointer<QWebSocket>(_socket.get())));
        return;
    }
    case RelayFrameType::wake: {
        const QString from = QString::fromUtf8(payload);
        // A wake that carries this device's own key is its own echo and is ignored.
        if (from != _config.deviceKey && _config.onWake)
            _config.onWake(from);
        return;
    }
    case RelayFrameType::p2pSignal: {
        const auto signal = parseObject(payload);
        if (signal && _config.onP2pSignal)
            _config.onP2pSignal(toVariant(*signal).toMap());
        return;
    }
    default:
        return;
    }
}

// Copies the far end's fields except those the agent or the connection must set, then adds its
// own. The far end's Authorization passes through only when no own credentials are configured, so
// the local server never gets two.
HttpHeaders RemoteAccessAgent::replayHeaders(const RelayedRequest& request) const
{
    const bool ownCredentials = !_config.authUser.isEmpty();
    HttpHeaders headers;
    for (const auto& [name, value] : request.headers.fields()) {
        const QByteArray lower = name.toLower();
        if (lower == "host" || lower == "content-length" || isHopByHop(lower) || isCallerOrbvaneHeader(lower) ||
            (lower == "authorization" && ownCredentials))
            continue;
        headers.add(name, value);
    }
    if (!request.prefix.isEmpty())
        headers.add("X-Forwarded-Prefix", request.prefix.toUtf8());
    // Percent-encoding first keeps non-ASCII folder names intact, which a bare Latin-1 conversion
    // would not.
    if (!_config.baseSubpath.isEmpty())
        headers.add("X-Orbvane-Base", componentEncoded(_config.baseSubpath).toLatin1());
    if (_config.readOnly)
        headers.add("X-Orbvane-Readonly", "1");
    if (!_config.slotIdentity.isEmpty())
        headers.add("X-Orbvane-Slot-Addr", _config.slotIdentity.toUtf8());
    if (ownCredentials) {
        headers.add("authorization", "Basic " + (_config.authUser + ":" + _config.authPass).toUtf8().toBase64());
        headers.add("X-Orbvane-Share", "1");
    }
    return headers;
}

// Sends only on the socket the request came over, and only while it is still the current one.
// Otherwise a late answer could land on a newer connection, where the same id may stand for
// another request.
bool RemoteAccessAgent::sendFrame(const QPointer<QWebSocket>& socket, RelayFrameType type, quint32 id,
                                  const QByteArray& payload)
{
    if (!socket || socket != _socket.get())
        return false;
    socket->sendBinaryMessage(packFrame(type, id, payload));
    return true;
}

// Holds a replay back while the socket has too much unsent. A pause starts above kPauseAboveBytes
// and lasts until the amount is down to kResumeBelowBytes; an amount between the two does not
// start a pause but keeps one going. The result says whether the socket is still the current one.
QCoro::Task<bool> RemoteAccessAgent::waitForRoom(QPointer<QWebSocket> socket)
{
    QPointer<RemoteAccessAgent> self(this);
    if (!socket || unsentBytes(*socket) <= kPauseAboveBytes)
        co_return self&& socket&& socket == _socket.get();
    // The order of the tests matters: self must come before _socket, which is a member and gone
    // once the agent is destroyed.
    while (self && socket && socket == _socket.get() && unsentBytes(*socket) > kResumeBelowBytes) {
        auto pause = QCoro::sleepFor(20ms);
        co_await pause;
    }
    co_return self&& socket&& socket == _socket.get();
}

// Takes the request by value, so the coroutine owns the body that LocalReplay reads through a
// plain pointer, and keeps the request's place in the limits until the replay has ended.
QCoro::Task<void> RemoteAccessAgent::handle(quint32 id, RelayedRequest request, QPointer<QWebSocket> socket)
{
    QPointer<RemoteAccessAgent> self(this);
    try {
        LocalReplay replay(_services.http, request.method, request.url, replayHeaders(request), request.body.get());
        auto heading = replay.head();
        const LocalReplay::Head head = co_await heading;
        if (!self)
            co_return;
        sendFrame(socket, RelayFrameType::responseHead, id, responseHeadPayload(head));
        while (true) {
            // Waiting for room before each read keeps a slow relay from piling up the response in
            // memory: one replay adds at most one chunk beyond the pause mark.
            auto room = waitForRoom(socket);
            const bool open = co_await room;
            if (!self)
                co_return;
            if (!open) {
                // The socket is gone or replaced, so nobody can take the rest of the response.
                replay.abort();
                co_return;
            }
            auto reading = replay.read();
            const QByteArray chunk = co_await reading;
            if (!self)
                co_return;
            // An empty chunk marks the end of the response body.
            if (chunk.isEmpty())
                break;
            sendFrame(socket, RelayFrameType::responseBody, id, chunk);
        }
        sendFrame(socket, RelayFrameType::responseEnd, id, {});
    } catch (const std::exception& error) {
        // The error can come after the head and some of the body have been sent, so the far end
        // may see it in place of responseEnd at any stage.
        if (self)
            sendFrame(socket, RelayFrameType::responseError, id, QByteArray(error.what()));
    }
}

QByteArray RemoteAccessAgent::responseHeadPayload(const LocalReplay::Head& head)
{
    nlohmann::ordered_json headers = nlohmann::ordered_json::object();
    for (const auto& [name, value] : head.headers.fields()) {
        if (isHopByHop(name))
            continue;
        // Qt hands repeated fields joined with ", " (Set-Cookie with a line
        // break); the relay gets them joined with ",".
        const std::string text = QByteArray(value).replace('\n', ',').toStdString();
        const std::string key = name.toStdString();
        // Fields with the same spelling are joined in order: two values "a" and "b" become "a,b".
        if (headers.contains(key))
            headers[key] = headers[key].get<std::string>() + "," + text;
        else
            headers[key] = text;
    }
    const nlohmann::ordered_json payload{{"status", head.status}, {"headers", headers}};
    // dump() throws on header text that is not valid UTF-8; handle catches that and sends it as a
    // responseError.
    return QByteArray::fromStdString(payload.dump());
}

bool RemoteAccessAgent::sendP2pSignal(const QVariantMap& signal)
{
    if (!_socket)
        return false;
    try {
        // The frame belongs to no request, so its id is 0. A true result means the message was
        // given to the socket, not that it arrived.
        _socket->sendBinaryMessage(
            packFrame(RelayFrameType::p2pSignal, 0, QByteArray::fromStdString(variantToJson(signal).dump())));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Sends a wake now and one more after kWakeRepeatMs. A further call replaces the timer, so the
// repeat is counted from the latest change.
void RemoteAccessAgent::notifyIndexChanged()
{
    _wakeRepeatTimer = _services.timers.oneShot(kWakeRepeatMs, [this] { postWake(); });
    postWake();
}

// Goes over HTTPS and needs no open WebSocket, so a wake can be posted while the agent is
// disconnected.
void RemoteAccessAgent::postWake()
{
    if (_config.token.isEmpty() || _config.deviceKey.isEmpty() || !_config.syncEnabled)
        return;
    QStringList hosts;
    for (const QString& relay : _config.relays) {
        const QString host = relay.trimmed();
        if (!host.isEmpty() && !hosts.contains(host))
            hosts.append(host);
    }
    // The current relay may be missing from the configured list, for example when that list is
    // empty and orderedRelays fell back to the default host.
    if (!_currentRelay.isEmpty() && !hosts.contains(_currentRelay))
        hosts.append(_currentRelay);
    for (const QString& host : hosts) {
        ErrorReporter::runDetached(
            fireAndForgetPost(_services.http, wakeUrl(host, _config.token, _config.deviceKey), _services.fdExhaustion));
    }
}

// Uses none of the agent's members, but holds client and fdExhaustion by reference across the
// wait, so both must outlive the request. HTTP client errors end here and are only logged.
QCoro::Task<void> RemoteAccessAgent::fireAndForgetPost(HttpClient& client, QUrl url, FdExhaustion& fdExhaustion)
{
    HttpClientRequest request{.method = "POST", .url = url};
    request.timeout = std::chrono::milliseconds(kPostLimitMs);
    request.redirects = HttpRedirectPolicy::None;
    request.maxBodyBytes = 64 * 1024;
    try {
        auto sending = client.send(std::move(request));
        co_await sending;
    } catch (const HttpClientError& error) {
        fdExhaustion.noteIf(error.message(), QStringLiteral("RemoteAccessAgent.fireAndForgetPost"));
        qCDebug(lcRelay).noquote() << "wake post failed:" << error.message();
    }
}

QUrl RemoteAccessAgent::wakeUrl(const QString& host, const QString& token, const QString& deviceKey)
{
    return QUrl(QStringLiteral("https://") + host + QStringLiteral("/fs-wake/") + componentEncoded(token) +
                QStringLiteral("?from=") + componentEncoded(deviceKey));
}

// Three answers: true or false when the relay gave a usable result, nullopt when nothing is known,
// as here before the first connection.
QCoro::Task<std::optional<bool>> RemoteAccessAgent::probeAddressable()
{
    if (_currentRelay.isEmpty() || _config.token.isEmpty() || _config.deviceKey.isEmpty())
        co_return std::nullopt;
    auto probing = probeRelay(_services.http, _currentRelay, _config.token, _config.deviceKey, _services.fdExhaustion);
    co_return co_await probing;
}

// The strings are taken by value so that they stay valid while the coroutine is suspended.
QCoro::Task<std::optional<bool>> RemoteAccessAgent::probeRelay(HttpClient& client, QString relay, QString token,
                                                               QString deviceKey, FdExhaustion& fdExhaustion)
{
    const QUrl url(QStringLiteral("https://") + relay + QStringLiteral("/fs/") + componentEncoded(token) +
                   QStringLiteral("/") + componentEncoded(deviceKey) + QStringLiteral("/?syncindex=1&ver=1"));
    HttpClientRequest request{.method = "GET", .url = url};
    request.timeout = std::chrono::milliseconds(kProbeLimitMs);
    request.redirects = HttpRedirectPolicy::None;
    try {
        auto sending = client.send(std::move(request));
        const HttpClientResponse response = co_await sending;
        // Only 404 and 502 count as not addressable; other statuses, a 401 or 500 included, mean
        // yes.
        co_return !(response.status == 404 || response.status == 502);
    } catch (const HttpClientError& error) {
        // An error that noteIf recognises is a definite no; other transport errors leave the
        // question open.
        if (fdExhaustion.noteIf(error.message(), QStringLiteral("RemoteAccessAgent.probeAddressable")))
            co_return false;
        co_return std::nullopt;
    }
}

// Returns the milliseconds until the response arrived, connection setup included, or kRelayDown.
// Statuses from 200 to 499 count as alive: a 404 after 120 ms gives 120, a 503 gives kRelayDown.
QCoro::Task<qint64> RemoteAccessAgent::pingRelayHealth(HttpClient& client, QString host)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    HttpClientRequest request{.method = "GET", .url = QUrl(QStringLiteral("https://") + host + "/fs-relay-health")};
    request.timeout = std::chrono::milliseconds(kPostLimitMs);
    request.redirects = HttpRedirectPolicy::None;
    try {
        auto sending = client.send(std::move(request));
        const HttpClientResponse response = co_await sending;
        if (response.status >= 200 && response.status < 500)
            co_return stopwatch.elapsed();
    } catch (const HttpClientError& error) {
        qCDebug(lcRelay).noquote() << "health check of" << host << "failed:" << error.message();
    }
    co_return kRelayDown;
}

} // namespace orbvane
