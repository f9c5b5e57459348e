/*
 * Sets up, serves and tears down the direct link to each peer, driven by signals from the relay
 * and by callers that want a bridge. A caller's request first obtains an ICE list, then either
 * invites the peer or starts a session, waits for the channel and opens a bridge client on it; an
 * incoming offer leads to the same pair of bridge and responder from the other side. Everything
 * meets in the per-peer records, which coroutines hold by shared pointer. A record can be emptied
 * during a co_await, so the setup steps compare its session again after waiting for a link.
 */
#include "core/p2p/p2p_session_manager.h"

#include "core/diagnostics/error_reporter.h"
#include "core/relay/peer_bridge_client.h"
#include "core/relay/peer_bridge_responder.h"
#include "core/util/app_error.h"
#include "core/util/async_gate.h"
#include "core/util/log_categories.h"

#include <QUrl>

namespace orbvane {
namespace {

// A signal kind that counts only with a sender.
constexpr std::uint32_t kFromPeer = 1;

} // namespace

// One "turn" question to the relay, shared by the callers waiting for it. Each waiter keeps its
// own shared pointer, so the gate and the result outlive the moment the manager lets go of the
// request. An unset list when the gate opens means there was no answer.
struct P2pSessionManager::TurnRequest {
    AsyncGate answered;
    std::optional<QVariantList> iceServers;
    std::unique_ptr<TimerHandle> timer;
};

P2pSessionManager::P2pSessionManager(QString deviceKey, Services services, WebRtcSession::Options sessionOptions,
                                     QObject* parent)
    : QObject(parent), _deviceKey(std::move(deviceKey)), _services(services), _sessionOptions(std::move(sessionOptions))
{
}

P2pSessionManager::~P2pSessionManager()
{
    endTurnWait();
    // Bridges go before the sessions whose links they use. A setup still
    // running holds its peer's record: closing the session ends its waits
    // and keeps it from signalling through a host that may be gone next.
    for (auto& [key, peer] : _peers) {
        peer->client.reset();
        peer->responder.reset();
        if (peer->session)
            peer->session->close();
    }
}

void P2pSessionManager::endTurnWait()
{
    // The member is emptied before the gate opens, so a caller that asks again from then on starts
    // a new request rather than joining a finished one. The list stays unset, which the waiters
    // return as "no list".
    if (const auto request = std::move(_turnRequest)) {
        request->timer.reset();
        request->answered.open();
    }
}

bool P2pSessionManager::available() const
{
    // With the relay silent at time 0, this is false up to 1,799,999 ms and true again from
    // 1,800,000 ms. The mark itself stays until a "turn" answer clears it or another silence
    // replaces it.
    return !_offSinceMs || _services.clock.nowMs() - *_offSinceMs >= kOffAfterSilentRelayMs;
}

std::shared_ptr<P2pSessionManager::Peer> P2pSessionManager::knownPeer(const QString& peer) const
{
    const auto it = _peers.find(peer);
    return it == _peers.end() ? nullptr : it->second;
}

std::shared_ptr<P2pSessionManager::Peer> P2pSessionManager::peerRecord(const QString& peer)
{
    auto& record = _peers[peer];
    if (!record)
        record = std::make_shared<Peer>();
    return record;
}

void P2pSessionManager::startSession(Peer& record, const QString& peer)
{
    P2pHost& host = _services.host;
    record.session = std::make_unique<WebRtcSession>(
        peer, _iceServers.value_or(QVariantList()),
        [&host](const QVariantMap& signal) { return host.sendP2pSignal(signal); }, _sessionOptions);
    // A session that ends by itself (the peer went, the connection failed)
    // takes its bridge with it, so requests go another way at once. Queued:
    // the session is destroyed on the way.
    QPointer<WebRtcSession> ended(record.session.get());
    connect(
        record.session.get(), &WebRtcSession::sessionClosed, this,
        [this, peer, ended] {
            // By the time the queued call runs, the record may hold a newer session, or none
            // because dropPeer took it out. Comparing with the session that ended keeps a late
            // report from tearing down its successor.
            const auto known = knownPeer(peer);
            if (known && ended && known->session.get() == ended.data())
                ErrorReporter::runDetached(dropPeer(peer, false));
        },
        Qt::QueuedConnection);
}

std::vector<P2pSessionManager::PeerState> P2pSessionManager::peers() const
{
    std::vector<PeerState> states;
    for (const auto& [key, peer] : _peers)
        states.push_back({key, peer->authority, peer->busy, peer->cooldownUntil});
    return states;
}

// QCoro moves from a non-const lvalue handed to co_return, so members and
// shared values are returned as copies.
QCoro::Task<std::optional<QVariantList>> P2pSessionManager::ensureIceServers()
{
    if (_iceServers && _services.clock.nowMs() - _iceFetchedAtMs < kIceListMaxAgeMs)
        co_return std::optional<QVariantList>(_iceServers);
    // Callers that arrive while a question is open join it, so one "turn" signal serves them
    // together. If the signal cannot be sent, the caller gets nothing at once and P2P is not
    // switched off, so the next call tries again.
    std::shared_ptr<TurnRequest> request = _turnRequest;
    if (!request) {
        if (!_services.host.sendP2pSignal({{"kind", "turn"}}))
            co_return std::nullopt;
        request = std::make_shared<TurnRequest>();
        _turnRequest = request;
        TurnRequest* waiting = request.get();
        request->timer = _services.timers.oneShot(kTurnReplyWaitMs, [this, waiting] {
            // A timer that fires for a request already answered or ended finds another pointer, or
            // none, and does nothing. Otherwise the off mark is set before the gate opens, so
            // available() is already false for whoever resumes.
            if (_turnRequest.get() != waiting)
                return;
            const auto request = std::move(_turnRequest);
            _offSinceMs = _services.clock.nowMs();
            qCDebug(lcRelay).noquote() << "[p2p] релей не ответил про ICE — P2P отключён на 30 мин";
            request->answered.open();
        });
    }
    auto answered = request->answered.wait();
    co_await answered;
    // Only the local request is read after the wait, so this line holds even if the manager was
    // destroyed meanwhile.
    co_return std::optional<QVariantList>(request->iceServers);
}

const RouteTable<QString, P2pSessionManager::SignalHandler>& P2pSessionManager::signalKinds()
{
    // "turn" and "unreachable" come from the relay itself; everything else
    // is a peer's and counts only with its sender.
    static const RouteTable<QString, SignalHandler> table{
        {.name = QStringLiteral("turn"), .handler = &P2pSessionManager::onTurn},
        {.name = QStringLiteral("unreachable"), .handler = &P2pSessionManager::onUnreachable},
        {.name = QStringLiteral("invite"), .flags = kFromPeer, .handler = &P2pSessionManager::onInvite},
        {.name = QStringLiteral("offer"), .flags = kFromPeer, .handler = &P2pSessionManager::onOffer},
        {.name = QStringLiteral("answer"), .flags = kFromPeer, .handler = &P2pSessionManager::onAnswer},
        {.name = QStringLiteral("ice"), .flags = kFromPeer, .handler = &P2pSessionManager::onIce},
        {.name = QStringLiteral("bye"), .flags = kFromPeer, .handler = &P2pSessionManager::onBye},
    };
    return table;
}

QCoro::Task<void> P2pSessionManager::onSignal(QVariantMap signal)
{
    const auto* route = signalKinds().find(signal.value("kind").toString());
    if (!route || !route->handler)
        co_return;
    QString from = signal.value("from").toString();
    if ((route->flags & kFromPeer) && from.isEmpty())
        co_return;
    auto handling = (this->*route->handler)(std::move(from), std::move(signal));
    co_await handling;
}

QCoro::Task<void> P2pSessionManager::onTurn(QString /*from*/, QVariantMap signal)
{
    QVariantList servers;
    for (const QVariant& item : signal.value("iceServers").toList())
        if (item.typeId() == QMetaType::QVariantMap)
            servers.append(item);
    // An empty list is stored too and counts as an answer: sessions then run without
    // relay-supplied servers. An answer that comes after the timeout still helps, as it ends the
    // off period at once.
    _iceServers = servers;
    _iceFetchedAtMs = _services.clock.nowMs();
    _offSinceMs.reset();
    if (const auto request = std::move(_turnRequest)) {
        request->timer.reset();
        request->iceServers = servers;
        request->answered.open();
    }
    co_return;
}

QCoro::Task<void> P2pSessionManager::onUnreachable(QString /*from*/, QVariantMap signal)
{
    auto dropping = dropPeer(signal.value("to").toString(), true);
    co_await dropping;
}

QCoro::Task<void> P2pSessionManager::onInvite(QString from, QVariantMap /*signal*/)
{
    // The side whose key sorts first offers: an invite from a key that
    // sorts after this one asks this side to.
    if (_deviceKey < from)
        ErrorReporter::runDetached(ensureBridge(from));
    co_return;
}

QCoro::Task<void> P2pSessionManager::onIce(QString from, QVariantMap signal)
{
    if (const auto peer = knownPeer(from); peer && peer->session)
        peer->session->addIce(signal);
    co_return;
}

QCoro::Task<void> P2pSessionManager::onBye(QString from, QVariantMap /*signal*/)
{
    auto dropping = dropPeer(from, false);
    co_await dropping;
}

QCoro::Task<void> P2pSessionManager::onOffer(QString from, QVariantMap signal)
{
    if (!_iceServers)
        co_return;
    QPointer<P2pSessionManager> self(this);
    const auto record = peerRecord(from);
    if (!record->session)
        startSession(*record, from);
    QPointer<WebRtcSession> session(record->session.get());
    // The text is carried out of the handler because co_await is not allowed inside a catch block,
    // and failSetup has to be awaited.
    QString error;
    try {
        auto accepting = session->acceptOffer(std::move(signal));
        co_await accepting;
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (!self)
        co_return;
    if (!error.isEmpty()) {
        auto failing = failSetup(from, error);
        co_await failing;
        co_return;
    }
    ErrorReporter::runDetached(bridgeWhenLinked(from, record, session));
    ErrorReporter::runDetached(serveWhenLinked(record, session));
}

QCoro::Task<void> P2pSessionManager::onAnswer(QString from, QVariantMap signal)
{
    const auto record = knownPeer(from);
    if (!record || !record->session)
        co_return;
    QPointer<P2pSessionManager> self(this);
    QString error;
    try {
        auto accepting = record->session->acceptAnswer(std::move(signal));
        co_await accepting;
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (self && !error.isEmpty()) {
        auto failing = failSetup(from, error);
        co_await failing;
    }
}

QCoro::Task<std::optional<QString>> P2pSessionManager::ensureBridge(QString peer)
{
    if (!available() || peer.isEmpty() || peer == _deviceKey)
        co_return std::nullopt;
    if (const auto known = knownPeer(peer)) {
        if (known->authority)
            co_return std::optional<QString>(known->authority);
        if ((known->cooldownUntil && _services.clock.nowMs() < *known->cooldownUntil) || known->busy)
            co_return std::nullopt;
    }
    QPointer<P2pSessionManager> self(this);
    auto fetching = ensureIceServers();
    const auto iceServers = co_await fetching;
    if (!self || !iceServers)
        co_return std::nullopt;
    const auto record = peerRecord(peer);
    // Two calls for one peer can both pass the first check and wait for the same ICE list, so busy
    // is tested again here. Nothing suspends between this test and setting the flag, so one of
    // them goes on.
    if (record->busy)
        co_return std::nullopt;
    record->busy = true;
    // Of devices "a" and "b", "a" offers. On "b" this branch sends the invite and returns nothing;
    // the bridge appears later through the offer from "a", and a later call then finds its
    // authority.
    if (peer < _deviceKey) {
        _services.host.sendP2pSignal({{"kind", "invite"}, {"to", peer}});
        record->busy = false;
        co_return std::nullopt;
    }
    if (record->session || record->client || record->responder) {
        auto dropping = dropPeer(peer, false);
        co_await dropping;
    }
    std::optional<QString> authority;
    QString error;
    const WebRtcSession* started = nullptr;
    try {
        startSession(*record, peer);
        started = record->session.get();
        QPointer<WebRtcSession> session(record->session.get());
        auto starting = session->start();
        co_await starting;
        ErrorReporter::runDetached(serveWhenLinked(record, session));
        auto linking = waitForLink(session, true);
        WebRtcPeerLink* link = co_await linking;
        if (!link)
            throw AppError(QStringLiteral("канал не открылся за 10 с"));
        auto opening = openBridge(peer, record, link);
        authority = co_await opening;
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (!self)
        co_return std::nullopt;
    // Dropped meanwhile (a stop, "bye", "unreachable"): that already
    // decided about the peer, and this setup did not fail on its own.
    const bool droppedMeanwhile = started && record->session.get() != started;
    if (!authority && !droppedMeanwhile) {
        auto failing = failSetup(peer, error);
        co_await failing;
    }
    // Cleared after failSetup, so that no second setup starts on this record while the failed one
    // is still being taken down. dropPeer leaves this flag as it is.
    record->busy = false;
    co_return authority;
}

QCoro::Task<void> P2pSessionManager::failSetup(QString peer, QString error)
{
    qCDebug(lcRelay).noquote() << "[p2p] " + peer + ": соединение не встало — " + error;
    auto dropping = dropPeer(peer, true);
    co_await dropping;
}

QCoro::Task<WebRtcPeerLink*> P2pSessionManager::waitForLink(QPointer<WebRtcSession> session, bool local)
{
    const auto linkOf = [local](WebRtcSession& s) { return local ? s.localLink() : s.remoteLink(); };
    if (!session || session->isClosed())
        co_return nullptr;
    if (WebRtcPeerLink* link = linkOf(*session))
        co_return link;
    // The gate is also the context object of the connections, so they end with this coroutine and
    // a later signal cannot reach a destroyed gate. The link test above and these connects run
    // without a suspension between them, so a link that becomes ready on this thread is not
    // missed. Ready, closed, destroyed and timed out open the same gate; the checks after the wait
    // turn the last three into null.
    AsyncGate gate;
    AsyncGate* ends = &gate;
    connect(session.data(), local ? &WebRtcSession::localLinkReady : &WebRtcSession::remoteLinkReady, ends,
            [ends] { ends->open(); });
    connect(session.data(), &WebRtcSession::sessionClosed, ends, [ends] { ends->open(); });
    connect(session.data(), &QObject::destroyed, ends, [ends] { ends->open(); });
    const auto timer = _services.timers.oneShot(kLinkWaitMs, [ends] { ends->open(); });
    auto waiting = gate.wait();
    co_await waiting;
    if (!session || session->isClosed())
        co_return nullptr;
    co_return linkOf(*session);
}

QCoro::Task<QString> P2pSessionManager::openBridge(QString peer, std::shared_ptr<Peer> record, WebRtcPeerLink* link)
{
    auto client = std::make_unique<PeerBridgeClient>(*link);
    auto starting = client->start();
    const QUrl base(co_await starting);
    const QString authority = base.host() + ':' + QString::number(base.port());
    record->client = std::move(client);
    record->authority = authority;
    _services.host.noteBridgeEndpoint(peer, authority);
    qCDebug(lcRelay).noquote() << "[p2p] " + peer + ": мост поднят на " + authority;
    co_return authority;
}

QCoro::Task<void> P2pSessionManager::bridgeWhenLinked(QString peer, std::shared_ptr<Peer> record,
                                                      QPointer<WebRtcSession> session)
{
    QPointer<P2pSessionManager> self(this);
    auto linking = waitForLink(session, true);
    WebRtcPeerLink* link = co_await linking;
    // The session may have been dropped or replaced during the wait, or another path may have
    // opened the bridge already; then this link is not the record's to use.
    if (!self || !link || record->session.get() != session.data() || record->client)
        co_return;
    try {
        auto opening = openBridge(peer, record, link);
        co_await opening;
    } catch (const std::exception& failure) {
        // Unlike a failed setup in ensureBridge, this leaves the session and the responder in
        // place and sets no cooldown.
        qCDebug(lcRelay).noquote() << "[p2p] " + peer + ": соединение не встало — " + failure.what();
    }
}

QCoro::Task<void> P2pSessionManager::serveWhenLinked(std::shared_ptr<Peer> record, QPointer<WebRtcSession> session)
{
    QPointer<P2pSessionManager> self(this);
    auto linking = waitForLink(session, false);
    WebRtcPeerLink* link = co_await linking;
    if (!self || !link || record->session.get() != session.data() || record->responder)
        co_return;
    record->responder = std::make_unique<PeerBridgeResponder>(*link, _services.host.localServerPort(), _services.http);
    record->responder->start();
}

QCoro::Task<void> P2pSessionManager::dropPeer(QString peer, bool cooldown)
{
    if (peer.isEmpty())
        co_return;
    // The route is removed first, before the record is looked up and before anything suspends, so
    // the store stops naming this bridge even if stopping it takes time.
    _services.host.noteBridgeEndpoint(peer, QString());
    const auto record = knownPeer(peer);
    if (!record)
        co_return;
    record->cooldownUntil =
        cooldown ? std::optional<qint64>(_services.clock.nowMs() + kCooldownMs) : std::optional<qint64>();
    // No suspension lies between here and the moves below, so other coroutines see the record
    // emptied in one step and their session comparison fails from then on. Passing no cooldown
    // also cleared an earlier one.
    record->authority.reset();
    // Declared in this order so the bridges go before the session whose
    // links they use.
    const std::unique_ptr<WebRtcSession> session = std::move(record->session);
    const std::unique_ptr<PeerBridgeResponder> responder = std::move(record->responder);
    const std::unique_ptr<PeerBridgeClient> client = std::move(record->client);
    if (client) {
        auto stopping = client->stop();
        co_await stopping;
    }
    if (responder) {
        auto stopping = responder->stop();
        co_await stopping;
    }
    if (session)
        session->close();
}

QCoro::Task<void> P2pSessionManager::stopAll()
{
    endTurnWait();
    // The keys are copied first, as _peers can change while a drop is suspended. A setup still
    // running holds its own pointer to the record, so clearing the map does not pull it away.
    QStringList keys;
    for (const auto& [key, peer] : _peers)
        keys.append(key);
    for (const QString& key : keys) {
        auto dropping = dropPeer(key, false);
        co_await dropping;
    }
    _peers.clear();
}

} // namespace orbvane
