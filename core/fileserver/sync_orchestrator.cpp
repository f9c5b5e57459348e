/*
 * Runs one sync pass at a time between this slot's folder and other devices. A request first
 * passes a row of gates; then devices are probed in groups over their candidate routes, those that
 * returned an index are synced together, and those whose relay gave none are walked one by one. A
 * shared pass object carries settings, clients and tally through the coroutines, so the watchdog
 * can cancel them from outside. The orchestrator may be destroyed during a wait, so resumed code
 * checks a guarded pointer and the cancel flag before touching members. Finished and stalled
 * passes free the slot through the same step.
 */
#include "core/fileserver/sync_orchestrator.h"

#include "core/files/file_trash.h"
#include "core/files/folder_index.h"
#include "core/fileserver/file_server_lifecycle.h"
#include "core/fileserver/file_server_slot_context.h"
#include "core/fileserver/folder_sync_service.h"
#include "core/fileserver/indexed_sync_service.h"
#include "core/fileserver/peer_directory.h"
#include "core/fileserver/relay_link.h"
#include "core/fileserver/sync_schedule.h"
#include "core/relay/peer_candidate_store.h"
#include "core/relay/peer_passport_check.h"
#include "core/storage/preference_keys.h"
#include "core/util/clock.h"
#include "core/util/timer_source.h"
#include "core/webdav/webdav_dav_client.h"
#include "core/webdav/webdav_exception.h"
#include "core/webdav/webdav_server.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <utility>

namespace orbvane {

using namespace prefkeys;

namespace {

constexpr qint64 kPassSpacingMs = 20'000;
constexpr qint64 kWatchdogMs = 900'000;
constexpr int kProbeGroup = 6;
constexpr int kSkipsBeforeFullFetch = 10;
constexpr int kWalkTrashDays = 3;

// The start values are snapshots of the candidate store's running counters, taken so that the end
// of the pass can report differences. The offline list and failure lines stay outside the info
// because they feed the LAN search and the error list instead.
struct SyncTally {
    SyncInfo info;
    int startDirectHits = 0;
    QMap<PeerRoute, int> startRouteHits;
    int directFailures = 0;
    QStringList offline;
    QStringList failureLines;
};

} // namespace

// The time one device's probe has over all its routes. A device that
// trickles its answers is cut when it runs out, so that it fails alone
// instead of holding the pass (and every other device) for the watchdog.
struct SyncOrchestrator::ProbeBudget {
    bool expired = false;
    std::shared_ptr<WebDavDavClient> client;
    std::unique_ptr<TimerHandle> timer;
    // Progress since the stall watch last looked.
    std::unique_ptr<TimerHandle> stallWatch;
    // Bytes received since the last look, added by the client's progress observer and zeroed by
    // each look.
    qint64 bytes = 0;
    bool answered = false;

    // Closing the client is what ends a request that is still waiting; the flag then keeps the
    // probe from going on to further routes.
    void expire()
    {
        expired = true;
        if (client)
            client->close();
    }
    // An answer counts as progress however small it was, so only an interval with neither an
    // answer nor enough bytes ends the probe. Both marks are cleared afterwards, so each interval
    // has to show progress of its own.
    void lookForProgress()
    {
        if (!answered && bytes < kProbeProgressBytes)
            expire();
        bytes = 0;
        answered = false;
    }
};

// What one pass shares with its probes and what the watchdog cancels.
struct SyncOrchestrator::SyncPass {
    QString token;
    QString root;
    QString user;
    QString password;
    QStringList relays;
    std::shared_ptr<FolderIndex> index;
    std::shared_ptr<PeerCandidateStore> store;
    std::shared_ptr<PeerPassportCheck> passport;
    // Every client the pass opened, so that a cancel cuts them all.
    std::vector<std::shared_ptr<WebDavDavClient>> clients;
    // Points at a local of syncIndexed and is set only while that service exists, so a cancel must
    // test it first.
    IndexedSyncService* indexedSync = nullptr;
    std::vector<std::shared_ptr<ProbeBudget>> probes;
    // Devices that answered over a route other than a relay; only their transfer failures count
    // against direct routes.
    QSet<QString> direct;
    SyncTally tally;
    bool cancelled = false;

    // The flag is set before anything is closed, so a coroutine woken by a closing client already
    // sees the cancel and leaves the tally alone.
    void cancel()
    {
        cancelled = true;
        for (const auto& client : clients)
            client->close();
        if (indexedSync)
            indexedSync->cancel();
    }
};

// What a probe learned, read by runPass in a fixed order. Skipped with synced means the version
// was unchanged; skipped alone means backoff or a foreign responder. A peer goes to the indexed
// sync, optedOut is a refusal, walkBase asks for a tree walk, and none of these means the device
// was missed.
struct SyncOrchestrator::SyncOutcome {
    QString dev;
    bool optedOut = false;
    std::optional<GlobalPeer> peer{};
    std::shared_ptr<WebDavDavClient> client{};
    bool skipped = false;
    bool synced = false;
    std::optional<QString> walkBase{};
};

// One route of one device as a probe tries it.
struct SyncOrchestrator::RouteAttempt {
    QString dev;
    PeerCandidate candidate;
    // The token and device the responder must announce, joined by a slash: token T and device D
    // give "T/D".
    QString expect;
    bool relay = false;
    QUrl base;
    std::shared_ptr<WebDavDavClient> client;
    QElapsedTimer stopwatch;
    // The identity the responder announced.
    std::optional<QString> identity;
    WebDavDavClient::OnSlot onSlot;
    WebDavDavClient::OnDirect onDirect;
    // The probe's watch, told of each answer.
    ProbeBudget* budget = nullptr;
};

// The context, server, relay link and directory are held by reference, so they must outlive this
// object.
SyncOrchestrator::SyncOrchestrator(FileServerSlotContext& ctx, FileServerLifecycle& server, RelayLink& relay,
                                   PeerDirectory& peers, Hooks hooks)
    : _ctx(ctx), _server(server), _relay(relay), _peers(peers), _hooks(std::move(hooks))
{
}

SyncOrchestrator::~SyncOrchestrator() = default;

void SyncOrchestrator::syncInBackground()
{
    // The lambda captures nothing and takes the guarded pointer as a parameter, because parameters
    // are copied into the coroutine frame while captures would die with the temporary lambda.
    // Nobody awaits the task, so a failure has to be caught and logged here.
    auto background = [](QPointer<SyncOrchestrator> self) -> QCoro::Task<void> {
        try {
            auto passing = self->syncWithDevices({}, true);
            co_await std::move(passing);
        } catch (const std::exception& e) {
            if (self)
                self->_ctx.log(QStringLiteral("синхронизация не удалась: ") + QString::fromUtf8(e.what()));
        }
    }(QPointer<SyncOrchestrator>(this));
}

void SyncOrchestrator::gateStop(SyncInfoKind kind)
{
    _ctx.update({.syncInfo = SyncInfo::of(kind)});
}

QCoro::Task<void> SyncOrchestrator::syncWithDevices(QStringList peers, bool force)
{
    // Counts requests, including those a gate turns away below.
    ++_syncRequests;
    if (!peers.isEmpty()) {
        _lastPeers = peers;
        auto storing = _ctx.setValue(kFsPeerDevices, peers);
    }
    _lastPeers = fileserver::effectivePeerSegs(_ctx.value(kFsPeerDevices), peers, _lastPeers);

    // A request during a running pass is dropped rather than queued, though the device list it
    // brought has already been taken over above.
    if (_busy || _ctx.disposed())
        co_return;
    const FileServerState current = _ctx.state();
    if (!current.syncEnabled || !current.running)
        co_return;
    const auto index = _server.index();
    // While the index holds back deletions, the pass stops here instead of comparing that index
    // with other devices.
    if (index && index->deletionsSuppressed())
        co_return gateStop(SyncInfoKind::folderContentsVanished);
    const QString root = current.config.rootPath;
    if (!root.isEmpty() && _hooks.rootTaken(root))
        co_return gateStop(SyncInfoKind::folderSharedWithOtherAccount);
    if (current.deviceKey.isEmpty())
        co_return gateStop(SyncInfoKind::deviceNotRecognized);
    if (!current.config.remoteEnabled)
        co_return gateStop(SyncInfoKind::needRemoteAccess);
    // The spacing check comes after the gates above, so those can still refresh the status between
    // passes, and it returns without changing the status. With a pass at 100000 ms, an unforced
    // request at 115000 ms is 15000 ms later, under the 20000 ms spacing, and ends here; a forced
    // one goes on.
    const qint64 now = _ctx.clock().nowMs();
    if (!force && _lastPassAt && now - *_lastPassAt < kPassSpacingMs)
        co_return;
    if (current.remoteToken().isEmpty() || root.isEmpty())
        co_return gateStop(SyncInfoKind::preparing);
    // Drops empty entries, this device itself and repeats, so that no device is probed twice in
    // one pass and the number expected at the end is right.
    QStringList others;
    for (const QString& dev : std::as_const(_lastPeers)) {
        if (!dev.isEmpty() && dev != current.deviceKey && !others.contains(dev))
            others.append(dev);
    }
    if (others.isEmpty())
        co_return gateStop(SyncInfoKind::noOtherDevices);

    // There is no co_await between the busy check and this line, so two requests on the same
    // thread cannot both get through.
    _busy = true;
    _foreignResponders = 0;
    _lastPassAt = now;
    // Created once and kept across passes, while the pass object below is new each time.
    if (!_passport)
        _passport = std::make_shared<PeerPassportCheck>(_peers.candidates(), _peers.passportProbe());
    // Settings are copied into the pass, so a configuration change while it waits on the network
    // does not mix old and new credentials or folders.
    auto pass = std::make_shared<SyncPass>();
    pass->token = current.remoteToken();
    pass->root = root;
    pass->user = current.config.username;
    pass->password = current.config.password;
    pass->index = index;
    pass->store = _peers.sharedCandidates();
    pass->passport = _passport;
    _currentPass = pass;
    auto running = runPass(pass, others, force);
    co_await std::move(running);
}

QCoro::Task<void> SyncOrchestrator::runPass(std::shared_ptr<SyncPass> pass, QStringList others, bool force)
{
    // Whoever destroys this object does not wait for the pass, so after each wait the guarded
    // pointer is tested before the pass's own flag and any member.
    QPointer<SyncOrchestrator> self(this);
    if (WebDavServer* server = _server.server(); server && _ctx.state().running)
        _peers.publishDirectEndpoints(*server);
    SyncTally& tally = pass->tally;
    tally.startDirectHits = pass->store->directHits();
    for (const auto route : {PeerRoute::direct, PeerRoute::tunnel, PeerRoute::bridge})
        tally.startRouteHits[route] = pass->store->routeHits(route);
    // Armed before the first wait, so that a pass stuck at any later point still gives the slot
    // back after 900 seconds.
    _watchdog = _ctx.timers().oneShot(kWatchdogMs, [this] { onWatchdog(); });
    _ctx.update({.syncing = true, .syncDoneBytes = 0, .syncTotalBytes = 0});
    pass->relays = _relay.relaysPreferredFirst();

    std::exception_ptr failure;
    try {
        std::vector<SyncOutcome> outcomes;
        if (pass->index) {
            // Probes of one group overlap, because a QCoro task runs as soon as it is called until
            // it first waits. With 14 devices the groups are 6, 6 and 2. Awaiting them in order
            // keeps the outcomes in the order of the device list.
            for (qsizetype from = 0; from < others.size(); from += kProbeGroup) {
                std::vector<QCoro::Task<SyncOutcome>> group;
                for (const QString& dev : others.mid(from, kProbeGroup))
                    group.push_back(probePeer(pass, dev, force));
                for (auto& probe : group)
                    outcomes.push_back(co_await probe);
                if (!self || pass->cancelled)
                    co_return;
            }
        }
        // The indexed sync must come before the loop below: it assigns the device count, whereas
        // the loop adds to it.
        auto indexed = syncIndexed(pass, &outcomes);
        co_await std::move(indexed);
        if (!self || pass->cancelled)
            co_return;
        for (const SyncOutcome& outcome : outcomes) {
            // A device skipped without being synced is neither reached nor missed, so its miss
            // count and backoff stay as they were.
            if (outcome.skipped) {
                if (outcome.synced) {
                    ++tally.info.devices;
                    peerReached(outcome.dev);
                }
            } else if (outcome.peer) {
                // The device was already counted by the indexed sync; here its misses are just
                // cleared, since it did answer.
                peerReached(outcome.dev);
            } else if (outcome.optedOut) {
                ++tally.info.refused;
                peerReached(outcome.dev);
            } else if (outcome.walkBase) {
                // Walks run one after another, and each settles its own device as reached, refused
                // or missed.
                auto walking = syncByWalk(pass, outcome.dev, *outcome.walkBase);
                co_await std::move(walking);
                if (!self || pass->cancelled)
                    co_return;
            } else {
                peerMissed(outcome.dev);
                tally.offline.append(outcome.dev);
            }
        }
    } catch (...) {
        // The error is kept until the pass has ended, since rethrowing at once would leave the
        // slot busy and the status on syncing.
        failure = std::current_exception();
    }
    // A cancelled pass was already finished by the watchdog, and a newer pass may own the slot by
    // now, so it must not be ended a second time.
    if (self && !pass->cancelled)
        endPass(*pass, int(others.size()) - _foreignResponders);
    if (failure)
        std::rethrow_exception(failure);
}

// --- probing a device ------------------------------------------------------------

QCoro::Task<SyncOrchestrator::SyncOutcome> SyncOrchestrator::probePeer(std::shared_ptr<SyncPass> pass, QString dev,
                                                                       bool force)
{
    QPointer<SyncOrchestrator> self(this);
    SyncOutcome outcome{.dev = dev};
    if (!force && backoffActive(dev)) {
        outcome.skipped = true;
        co_return outcome;
    }
    // Percent-encoding keeps a token with a slash or other reserved characters within one path
    // segment of the relay URL.
    const QString tokenPart = QString::fromUtf8(QUrl::toPercentEncoding(pass->token));
    QStringList relayUrls;
    for (const QString& host : std::as_const(pass->relays))
        relayUrls.append(QStringLiteral("https://") + host + QStringLiteral("/fs/") + tokenPart + QLatin1Char('/') +
                         dev + QLatin1Char('/'));
    const auto store = pass->store;
    const QList<PeerCandidate> candidates = store->candidatesFor(dev, relayUrls);
    // all_of is true for an empty list, so a device without any candidate also asks for a bridge,
    // unless direct routes are paused.
    const bool relaysOnly = std::all_of(candidates.begin(), candidates.end(),
                                        [](const PeerCandidate& c) { return c.route == PeerRoute::relay; });
    if (!store->directPaused() && relaysOnly)
        _hooks.ensureBridge(dev);
    const auto knownVersion = shortcutVersion(*pass, dev, force);

    const auto budget = startProbeBudget(*pass);
    // The probe has many exits, and this guard stops both timers on each of them, so they cannot
    // close the client of a probe that already succeeded while the indexed sync is using it.
    const auto spent = qScopeGuard([&budget] {
        budget->timer.reset();
        budget->stallWatch.reset();
    });
    const auto outOfTime = [this, budget, dev] {
        if (budget->expired)
            _ctx.log(QStringLiteral("устройство ") + dev +
                     QStringLiteral(" отвечает слишком медленно и пропущено в этом проходе"));
        return budget->expired;
    };

    for (const PeerCandidate& candidate : candidates) {
        // The order matters: outOfTime uses members for its log line, so the guarded pointer has
        // to be tested first.
        if (!self || pass->cancelled || outOfTime())
            co_return outcome;
        // The check runs before a client holding the user name and password is made for this
        // route. A refusal moves on to the next route without recording a failure.
        if (candidate.needsPassport()) {
            auto checking = pass->passport->mayAuthenticate(dev, candidate, pass->token);
            const bool mayAuthenticate = co_await std::move(checking);
            if (!self || pass->cancelled)
                co_return outcome;
            // The finished check counts as an answer either way, so the stall watch does not cut
            // the probe for the time it took.
            budget->answered = true;
            if (!mayAuthenticate)
                continue;
        }
        RouteAttempt attempt{.dev = dev,
                             .candidate = candidate,
                             .expect = pass->token + QLatin1Char('/') + dev,
                             .relay = candidate.route == PeerRoute::relay,
                             .base = QUrl(candidate.baseUrl)};
        attempt.budget = budget.get();
        // The expected slot is passed only for routes other than relays; the relay URLs built
        // above already name token and device in their path.
        WebDavDavClientOptions options{
            .isSyncClient = true, .requestHash = false, .slotAddr = attempt.relay ? QString() : attempt.expect};
        const auto& makeClient = _ctx.deps().syncClient;
        attempt.client = makeClient ? makeClient(pass->user, pass->password, std::move(options))
                                    : std::make_shared<WebDavDavClient>(_ctx.deps().http, _ctx.deps().executors,
                                                                        pass->user, pass->password, std::move(options));
        // Registered before its first request, so that both a cancel of the pass and an expired
        // budget can close it.
        pass->clients.push_back(attempt.client);
        budget->client = attempt.client;
        // The budget owns the client, so a strong reference in the client's observer would form a
        // cycle and neither would be freed.
        attempt.client->setProgressObserver([weak = std::weak_ptr<ProbeBudget>(budget)](qint64 bytes) {
            if (const auto watched = weak.lock())
                watched->bytes += bytes;
        });
        attempt.stopwatch.start();
        // An empty announcement is stored as no identity, which compares unequal to any expected
        // slot and so takes the same path as a wrong one.
        attempt.onSlot = [identity = &attempt.identity](const QString& slot) {
            *identity = slot.isEmpty() ? std::nullopt : std::optional<QString>(slot);
        };
        attempt.onDirect = [store, dev](const QStringList& endpoints) { store->noteDirectEndpoints(dev, endpoints); };

        bool failed = false;
        Verdict verdict = Verdict::nextRoute;
        try {
            auto trying = tryRoute(pass, &attempt, &outcome, knownVersion);
            verdict = co_await std::move(trying);
        } catch (const WebDavException& e) {
            attempt.client->close();
            // A 403 is the device's own refusal, so the remaining routes are not tried and the
            // route is not marked as failed. Any other error costs only this route.
            if (e.status() == 403) {
                outcome.optedOut = true;
                co_return outcome;
            }
            failed = true;
        } catch (const std::exception&) {
            attempt.client->close();
            failed = true;
        }
        if (!self || pass->cancelled || verdict == Verdict::finished)
            co_return outcome;
        // Recorded before the time check, so a route whose request threw because the budget closed
        // its client is still charged with the failure.
        if (failed)
            store->noteFailure(dev, candidate);
        if (outOfTime())
            co_return outcome;
    }
    // With every route used up, the outcome may still carry a walk base left by a relay; if it is
    // empty, the device counts as missed.
    co_return outcome;
}

std::shared_ptr<SyncOrchestrator::ProbeBudget> SyncOrchestrator::startProbeBudget(SyncPass& pass)
{
    auto budget = std::make_shared<ProbeBudget>();
    // The callbacks take a raw pointer, as a shared one would make the budget own a timer that
    // owns the budget. The pass's list keeps the budget alive, and the timers must be reset before
    // it goes.
    budget->timer = _ctx.timers().oneShot(kProbeBudgetMs, [raw = budget.get()] { raw->expire(); });
    budget->stallWatch = _ctx.timers().periodic(kProbeStallMs, [raw = budget.get()] { raw->lookForProgress(); });
    pass.probes.push_back(budget);
    return budget;
}

// Returns the remote version worth asking about, or nothing when the full index is needed. It
// requires an index in the pass, which runPass ensures by probing only when there is one.
std::optional<qint64> SyncOrchestrator::shortcutVersion(const SyncPass& pass, const QString& dev, bool force)
{
    auto& prefs = _ctx.prefs();
    const auto remoteVersion = prefs.getInt(_ctx.scoped(QLatin1String(kFsSyncRemoteVersionPrefix) + dev));
    const auto localVersion = prefs.getInt(_ctx.scoped(QLatin1String(kFsSyncLocalVersionPrefix) + dev));
    // The local version must match too, because local changes need comparing even if the device
    // has none. The order counts: a forced pass stops at the first test and leaves the skip
    // counter untouched.
    if (force || dueForFullCompare(dev) || !remoteVersion || !localVersion || *localVersion != pass.index->version())
        return std::nullopt;
    return remoteVersion;
}

QCoro::Task<SyncOrchestrator::Verdict> SyncOrchestrator::tryRoute(std::shared_ptr<SyncPass> pass, RouteAttempt* attempt,
                                                                  SyncOutcome* outcome,
                                                                  std::optional<qint64> knownVersion)
{
    if (knownVersion) {
        auto asking = askVersion(pass, attempt, outcome, *knownVersion);
        const Verdict verdict = co_await std::move(asking);
        if (verdict != Verdict::onward)
            co_return verdict;
    }
    auto fetching = fetchFull(pass, attempt, outcome);
    co_return co_await std::move(fetching);
}

// The shortcut: an unchanged version number spares the full index.
QCoro::Task<SyncOrchestrator::Verdict> SyncOrchestrator::askVersion(std::shared_ptr<SyncPass> pass,
                                                                    RouteAttempt* attempt, SyncOutcome* outcome,
                                                                    qint64 knownVersion)
{
    QPointer<SyncOrchestrator> self(this);
    auto asking = attempt->client->fetchIndexVersion(attempt->base, attempt->onDirect, attempt->onSlot);
    const auto version = co_await std::move(asking);
    if (!self || pass->cancelled)
        co_return Verdict::finished;
    // A failed request announces no one: it goes on to the full fetch,
    // which tells an unreachable device from a stranger.
    if (!version)
        co_return Verdict::onward;
    attempt->budget->answered = true;
    if (attempt->identity != attempt->expect)
        co_return notTheDevice(*pass, attempt, outcome);
    PeerCandidateStore& store = *pass->store;
    store.noteSuccess(attempt->dev, attempt->candidate, attempt->stopwatch.elapsed(), false);
    // Any difference counts, lower as well as higher, and the full fetch then follows on the same
    // route and client.
    if (*version != knownVersion)
        co_return Verdict::onward;
    store.noteSuccess(attempt->dev, attempt->candidate);
    if (!attempt->relay)
        pass->direct.insert(attempt->dev);
    // Moves the device toward its next full comparison, which dueForFullCompare decides from this
    // count.
    _versionSkips[attempt->dev] = _versionSkips.value(attempt->dev) + 1;
    attempt->client->close();
    // Both flags together make runPass count the device as synced although no file was compared.
    outcome->skipped = true;
    outcome->synced = true;
    co_return Verdict::finished;
}

// The full fetch: the device's whole index for the indexed sync.
QCoro::Task<SyncOrchestrator::Verdict> SyncOrchestrator::fetchFull(std::shared_ptr<SyncPass> pass,
                                                                   RouteAttempt* attempt, SyncOutcome* outcome)
{
    QPointer<SyncOrchestrator> self(this);
    auto fetching = attempt->client->fetchIndex(attempt->base, attempt->onDirect, attempt->onSlot);
    auto index = co_await std::move(fetching);
    if (!self || pass->cancelled)
        co_return Verdict::finished;
    if (attempt->identity != attempt->expect)
        co_return notTheDevice(*pass, attempt, outcome);
    // The device is the right one but gave no index. The first relay where this happens is kept
    // for a walk, and later routes are still tried; if one returns an index, runPass prefers that
    // and the walk is dropped.
    if (!index) {
        attempt->client->close();
        if (attempt->relay) {
            if (!outcome->walkBase)
                outcome->walkBase = attempt->candidate.baseUrl;
        } else {
            pass->store->noteFailure(attempt->dev, attempt->candidate);
        }
        co_return Verdict::nextRoute;
    }
    pass->store->noteSuccess(attempt->dev, attempt->candidate, attempt->stopwatch.elapsed(), true);
    if (!attempt->relay)
        pass->direct.insert(attempt->dev);
    // The flag is read here because the next line moves the index away.
    attempt->client->setEndToEnd(index->enc);
    // The peer holds a bare client pointer; the shared pointer stored in the outcome keeps that
    // client for the sync, and syncIndexed closes it.
    outcome->peer = GlobalPeer{attempt->dev, std::move(*index), attempt->client.get(), attempt->base};
    outcome->client = attempt->client;
    co_return Verdict::finished;
}

// The identity: a responder that is not the device. Over a relay that is
// another slot's server or an old one, so the device is left out of this
// pass; elsewhere only this route is discounted.
SyncOrchestrator::Verdict SyncOrchestrator::notTheDevice(const SyncPass& pass, RouteAttempt* attempt,
                                                         SyncOutcome* outcome)
{
    attempt->client->close();
    if (!attempt->relay) {
        pass.store->noteFailure(attempt->dev, attempt->candidate);
        return Verdict::nextRoute;
    }
    // The device is also taken off the number expected at the end, so a stranger's answer does not
    // show up as an offline device.
    noteForeignResponder(attempt->dev, attempt->expect, attempt->identity);
    outcome->skipped = true;
    return Verdict::finished;
}

// --- syncing ---------------------------------------------------------------------

QCoro::Task<void> SyncOrchestrator::syncIndexed(std::shared_ptr<SyncPass> pass, std::vector<SyncOutcome>* outcomes)
{
    QPointer<SyncOrchestrator> self(this);
    std::vector<GlobalPeer> peers;
    for (const SyncOutcome& outcome : *outcomes) {
        if (outcome.peer)
            peers.push_back(*outcome.peer);
    }
    if (peers.empty() || !pass->index)
        co_return;
    SyncTally& tally = pass->tally;
    auto& prefs = _ctx.prefs();
    FolderIndex& index = *pass->index;
    // Read before the sync, so changes made meanwhile are noticed later. If the version goes from
    // 41 to 44, 41 is stored, the next unforced pass finds 41 against 44 and fetches the full
    // index.
    const qint64 versionBefore = index.version();
    std::optional<FileTrash> trash;
    if (const auto serverTrash = _server.trash())
        trash = *serverTrash;
    IndexedSyncService service(_ctx.value(kFsJoinPending), index, _ctx.deps().hashCache, trash, &_ctx.clock());
    pass->indexedSync = &service;
    const auto progress = [this, self, pass](qint64 done, qint64 total) {
        if (self && !_ctx.disposed() && !pass->cancelled)
            _ctx.update({.syncDoneBytes = done, .syncTotalBytes = total});
    };
    try {
        auto syncing = service.syncGlobal(pass->root, progress, peers);
        const IndexedSyncResult result = co_await std::move(syncing);
        // Versions are stored only after a sync that returned. If it threw, the older pair stays
        // and the next pass does not mistake this one for a completed comparison.
        if (self && !pass->cancelled) {
            for (const GlobalPeer& peer : peers) {
                auto remote = prefs.setInt(_ctx.scoped(QLatin1String(kFsSyncRemoteVersionPrefix) + peer.device),
                                           peer.index.version);
                auto local =
                    prefs.setInt(_ctx.scoped(QLatin1String(kFsSyncLocalVersionPrefix) + peer.device), versionBefore);
            }
            tally.info.downloaded = result.downloaded;
            tally.info.deleted = result.deleted;
            tally.info.conflicts = result.conflicts;
            tally.info.failed = result.failed;
            for (const QString& dev : std::as_const(pass->direct))
                tally.directFailures += result.failuresPerDevice.value(dev);
            tally.failureLines = result.failureLines;
            tally.info.byIndex = int(peers.size());
        }
    } catch (const std::exception& e) {
        if (self && !pass->cancelled)
            _ctx.log(QStringLiteral("синхронизация по индексу не удалась: ") + QString::fromUtf8(e.what()));
    }
    // Cleared before the service goes out of scope, since the watchdog would otherwise cancel
    // through a dangling pointer during a later walk.
    pass->indexedSync = nullptr;
    for (SyncOutcome& outcome : *outcomes) {
        if (outcome.client)
            outcome.client->close();
    }
    tally.info.devices = tally.info.byIndex;
}

QCoro::Task<void> SyncOrchestrator::syncByWalk(std::shared_ptr<SyncPass> pass, QString dev, QString walkBase)
{
    QPointer<SyncOrchestrator> self(this);
    SyncTally& tally = pass->tally;
    auto& prefs = _ctx.prefs();
    const QString key = _ctx.scoped(QLatin1String(kFsSyncManifestPrefix) + dev);
    // The paths recorded by the last successful walk with this device; the set is empty if there
    // was none.
    QSet<QString> previous;
    for (const QString& path : prefs.getStringList(key).value_or(QStringList()))
        previous.insert(path);
    const auto trash = _server.trashOr(pass->root, kWalkTrashDays);
    FolderSyncService service(_ctx.deps().hashCache, _ctx.deps().http, _ctx.deps().executors, &_ctx.clock());
    try {
        auto walking = service.syncFolder(previous, pass->root, pass->password, QUrl(walkBase), *trash, pass->user);
        const SyncResult result = co_await std::move(walking);
        if (!self || pass->cancelled)
            co_return;
        if (result.forbidden) {
            ++tally.info.refused;
            peerReached(dev);
        } else if (result.ok) {
            // The list is replaced only after a successful walk, so a refused or failed one leaves
            // the earlier list for the next attempt. Sorting gives equal sets the same stored
            // form.
            QStringList paths(result.manifest.begin(), result.manifest.end());
            paths.sort();
            auto storing = prefs.setStringList(key, paths);
            co_await std::move(storing);
            if (!self || pass->cancelled)
                co_return;
            peerReached(dev);
            ++tally.info.devices;
            ++tally.info.byWalk;
            // Added rather than assigned, because the indexed sync and earlier walks may already
            // have put their numbers here.
            tally.info.uploaded += result.uploaded;
            tally.info.downloaded += result.downloaded;
            tally.info.deleted += result.deleted;
        } else {
            peerMissed(dev);
        }
    } catch (const std::exception& e) {
        if (!self || pass->cancelled)
            co_return;
        _ctx.log(QStringLiteral("синхронизация обходом с ") + dev + QStringLiteral(" не удалась: ") +
                 QString::fromUtf8(e.what()));
        peerMissed(dev);
    }
}

// --- the end of a pass -----------------------------------------------------------

void SyncOrchestrator::finishPass(SyncPass& pass)
{
    _peers.saveDirectEndpoints();
    _watchdog.reset();
    _busy = false;
    _currentPass.reset();
    // The join mark is read by the indexed sync and stays until a pass has synced at least one
    // device.
    if (pass.tally.info.devices > 0 && _ctx.value(kFsJoinPending))
        auto clearing = _ctx.prefs().remove(_ctx.scoped(kFsJoinPending.bareName()));
    pass.store->notePassResult(pass.tally.directFailures, !pass.direct.isEmpty());
}

// Expected is the number of devices tried less the foreign responders. With 4 devices, 1 foreign,
// 1 refusing and none synced, it is 3, the kind is offlineAndRefused, and the offline count is 3 -
// 1 = 2.
void SyncOrchestrator::endPass(SyncPass& pass, int expected)
{
    finishPass(pass);
    const SyncTally& tally = pass.tally;
    const PeerCandidateStore& store = *pass.store;
    SyncInfo info;
    const int refused = tally.info.refused;
    if (tally.info.devices >= 1) {
        info = tally.info;
        info.kind = SyncInfoKind::done;
        info.offline = 0;
        // The store's counters run on across passes, so a start of 40 and an end of 43 are shown
        // as 3 hits.
        info.direct = store.directHits() - tally.startDirectHits;
        info.viaLan = store.routeHits(PeerRoute::direct) - tally.startRouteHits.value(PeerRoute::direct);
        info.viaTunnel = store.routeHits(PeerRoute::tunnel) - tally.startRouteHits.value(PeerRoute::tunnel);
        info.viaBridge = store.routeHits(PeerRoute::bridge) - tally.startRouteHits.value(PeerRoute::bridge);
        info.directPaused = store.directPaused();
    } else if (expected <= 0) {
        info = SyncInfo::of(SyncInfoKind::noOtherDevices);
    } else if (refused >= 1 && refused == expected) {
        info = SyncInfo::of(SyncInfoKind::allRefused);
        info.refused = refused;
    } else if (refused == 0) {
        info = SyncInfo::of(SyncInfoKind::allOffline);
        info.offline = expected;
    } else {
        info = SyncInfo::of(SyncInfoKind::offlineAndRefused);
        info.refused = refused;
        info.offline = expected - refused;
    }
    // The slot is freed above even when disposed; only the status update and the LAN search are
    // left out.
    if (_ctx.disposed())
        return;
    _ctx.update({.directPaused = store.directPaused(),
                 .syncing = false,
                 .syncDoneBytes = 0,
                 .syncTotalBytes = 0,
                 .syncErrors = tally.failureLines,
                 .syncInfo = info});
    if (!tally.offline.isEmpty())
        auto sweeping = _peers.discoverPeersOnLan(tally.offline, pass.token);
}

void SyncOrchestrator::onWatchdog()
{
    if (!_busy)
        return;
    // The stalled pass stops before the slot is free, so that the next pass
    // never writes the same files alongside it; what it learned so far is
    // kept like any pass's.
    if (const auto stalled = std::exchange(_currentPass, nullptr)) {
        stalled->cancel();
        finishPass(*stalled);
    }
    _busy = false;
    _ctx.log(QStringLiteral("синхронизация зависла и прервана"));
    _ctx.update({.syncing = false, .syncInfo = SyncInfo::of(SyncInfoKind::stalled)});
}

// Stops the timers whose callbacks hold bare pointers to this object or to a probe budget, so that
// none fires during teardown.
void SyncOrchestrator::dispose()
{
    _watchdog.reset();
    if (_currentPass) {
        for (const auto& probe : _currentPass->probes) {
            probe->timer.reset();
            probe->stallWatch.reset();
        }
    }
}

// --- per-device memory -----------------------------------------------------------

bool SyncOrchestrator::backoffActive(const QString& dev) const
{
    const auto until = _peerBackoffUntil.constFind(dev);
    return until != _peerBackoffUntil.constEnd() && *until > _ctx.clock().nowMs();
}

void SyncOrchestrator::forgetPeers()
{
    _peerMisses.clear();
    _versionSkips.clear();
    _peerBackoffUntil.clear();
}

// This is not a plain query: a true answer also restarts the count. After 10 skips in a row the
// next unforced pass gets true and fetches the full index, and the following 10 may skip again.
bool SyncOrchestrator::dueForFullCompare(const QString& dev)
{
    if (_versionSkips.value(dev) < kSkipsBeforeFullFetch)
        return false;
    _versionSkips[dev] = 0;
    return true;
}

void SyncOrchestrator::peerReached(const QString& dev)
{
    _peerMisses.remove(dev);
    _peerBackoffUntil.remove(dev);
}

void SyncOrchestrator::peerMissed(const QString& dev)
{
    // The backoff is computed from the misses before this one, so the first miss passes 0, the
    // second 1, until peerReached clears the count.
    const int misses = _peerMisses.value(dev);
    _peerMisses[dev] = misses + 1;
    _peerBackoffUntil[dev] = _ctx.clock().nowMs() + fileserver::missBackoffMs(misses);
}

void SyncOrchestrator::noteForeignResponder(const QString& dev, const QString& expect,
                                            const std::optional<QString>& identity)
{
    ++_foreignResponders;
    _ctx.log(QStringLiteral("сосед ") + dev + QStringLiteral(": ожидали «") + expect + QStringLiteral("», ответил «") +
             identity.value_or(QStringLiteral("без паспорта (старая версия)")) + QStringLiteral("» — пропущен"));
}

} // namespace orbvane
