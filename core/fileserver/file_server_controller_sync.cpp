// FileServerController: sync passes with the account's other devices. A
// pass finds each device over the best route known, checks that the server
// answering is that device's server of this account, skips devices whose
// index did not change, hands the rest to one indexed sync (or a manifest
// sync for a device without an index) and keeps per-device back-off.
#include "core/files/file_trash.h"
#include "core/files/folder_index.h"
#include "core/fileserver/file_server_controller.h"
#include "core/fileserver/folder_sync_service.h"
#include "core/fileserver/indexed_sync_service.h"
#include "core/relay/peer_candidate_store.h"
#include "core/relay/peer_passport_check.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"
#include "core/util/clock.h"
#include "core/util/timer_source.h"
#include "core/webdav/webdav_dav_client.h"
#include "core/webdav/webdav_exception.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

namespace orbvane {

using namespace prefkeys;

namespace {

constexpr qint64 kPassSpacingMs = 20'000;
constexpr qint64 kWatchdogMs = 900'000;
constexpr int kProbeGroup = 6;
constexpr int kSkipsBeforeFullFetch = 10;
constexpr int kWalkTrashDays = 3;
constexpr qint64 kMissBackoffSeconds[] = {60, 120, 300, 600, 1200};

} // namespace

// What one pass shares with its probes and what the watchdog cancels.
struct FileServerController::SyncPass {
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
    IndexedSyncService* indexedSync = nullptr;
    QSet<QString> direct;
    bool cancelled = false;

    void cancel()
    {
        cancelled = true;
        for (const auto& client : clients)
            client->close();
        if (indexedSync)
            indexedSync->cancel();
    }
};

struct FileServerController::SyncOutcome {
    QString dev;
    bool optedOut = false;
    std::optional<GlobalPeer> peer{};
    std::shared_ptr<WebDavDavClient> client{};
    bool skipped = false;
    bool synced = false;
    std::optional<QString> walkBase{};
};

struct FileServerController::SyncTally {
    SyncInfo info;
    int startDirectHits = 0;
    QMap<PeerRoute, int> startRouteHits;
    int directFailures = 0;
    QStringList offline;
    QStringList failureLines;
};

QStringList FileServerController::effectivePeerSegs(const QStringList& stored, const QStringList& given,
                                                    const QStringList& last)
{
    if (!given.isEmpty())
        return given;
    if (!last.isEmpty())
        return last;
    return stored;
}

void FileServerController::_syncWithDevices()
{
    QPointer<FileServerController> self(this);
    auto background = [](QPointer<FileServerController> self) -> QCoro::Task<void> {
        try {
            auto passing = self->syncWithDevices({}, true);
            co_await std::move(passing);
        } catch (const std::exception& e) {
            if (self)
                self->_log(QStringLiteral("синхронизация не удалась: ") + QString::fromUtf8(e.what()));
        }
    }(self);
}

void FileServerController::_ensureBridge(const QString& dev)
{
    // In the background: the bridge serves a later pass, not this one.
    auto bridging = ensureBridge(dev);
}

void FileServerController::_gateStop(SyncInfoKind kind)
{
    _update({.syncInfo = SyncInfo::of(kind)});
}

QCoro::Task<void> FileServerController::syncWithDevices(QStringList peers, bool force)
{
    ++_syncRequests;
    auto& prefs = _deps.routing.preferences();
    const QString listKey = _sk(kFsPeerDevices.bareName());
    if (!peers.isEmpty()) {
        _lastPeers = peers;
        auto storing = prefs.setValue(kFsPeerDevices, listKey, peers);
    }
    _lastPeers = effectivePeerSegs(prefs.value(kFsPeerDevices, listKey), peers, _lastPeers);

    if (_syncBusy || _disposed)
        co_return;
    const FileServerState current = state();
    if (!current.syncEnabled || !current.running)
        co_return;
    if (_index && _index->deletionsSuppressed())
        co_return _gateStop(SyncInfoKind::folderContentsVanished);
    const QString root = current.config.rootPath;
    if (!root.isEmpty() && conflictingSlotRoot(root))
        co_return _gateStop(SyncInfoKind::folderSharedWithOtherAccount);
    if (current.deviceKey.isEmpty())
        co_return _gateStop(SyncInfoKind::deviceNotRecognized);
    if (!current.config.remoteEnabled)
        co_return _gateStop(SyncInfoKind::needRemoteAccess);
    const qint64 now = _clock->nowMs();
    if (!force && _lastPassAt && now - *_lastPassAt < kPassSpacingMs)
        co_return;
    if (current.remoteToken().isEmpty() || root.isEmpty())
        co_return _gateStop(SyncInfoKind::preparing);
    QStringList others;
    for (const QString& dev : std::as_const(_lastPeers)) {
        if (!dev.isEmpty() && dev != current.deviceKey && !others.contains(dev))
            others.append(dev);
    }
    if (others.isEmpty())
        co_return _gateStop(SyncInfoKind::noOtherDevices);

    _syncBusy = true;
    _foreignResponders = 0;
    _lastPassAt = now;
    if (!_passport)
        _passport = std::make_shared<PeerPassportCheck>(*_candidates);
    auto pass = std::make_shared<SyncPass>();
    pass->token = current.remoteToken();
    pass->root = root;
    pass->user = current.config.username;
    pass->password = current.config.password;
    pass->index = _index;
    pass->store = _candidates;
    pass->passport = _passport;
    _currentPass = pass;
    auto running = _runPass(pass, others, force);
    co_await std::move(running);
}

QCoro::Task<void> FileServerController::_runPass(std::shared_ptr<SyncPass> pass, QStringList others, bool force)
{
    QPointer<FileServerController> self(this);
    _publishDirectEndpoints();
    SyncTally tally;
    tally.startDirectHits = pass->store->directHits();
    for (const auto route : {PeerRoute::direct, PeerRoute::tunnel, PeerRoute::bridge})
        tally.startRouteHits[route] = pass->store->routeHits(route);
    _watchdog = _timers->oneShot(kWatchdogMs, [this] { _onWatchdog(); });
    _update({.syncing = true, .syncDoneBytes = 0, .syncTotalBytes = 0});
    pass->relays = _relayHosts();
    const QString preferred = preferredRelayHost();
    if (!preferred.isEmpty() && pass->relays.contains(preferred)) {
        pass->relays.removeAll(preferred);
        pass->relays.prepend(preferred);
    }

    std::exception_ptr failure;
    try {
        std::vector<SyncOutcome> outcomes;
        if (pass->index) {
            for (qsizetype from = 0; from < others.size(); from += kProbeGroup) {
                std::vector<QCoro::Task<SyncOutcome>> group;
                for (const QString& dev : others.mid(from, kProbeGroup))
                    group.push_back(_probePeer(pass, dev, force));
                for (auto& probe : group)
                    outcomes.push_back(co_await probe);
                if (!self || pass->cancelled)
                    co_return;
            }
        }
        auto indexed = _syncIndexed(pass, &outcomes, &tally);
        co_await std::move(indexed);
        if (!self || pass->cancelled)
            co_return;
        for (const SyncOutcome& outcome : outcomes) {
            if (outcome.skipped) {
                if (outcome.synced) {
                    ++tally.info.devices;
                    _peerReached(outcome.dev);
                }
            } else if (outcome.peer) {
                _peerReached(outcome.dev);
            } else if (outcome.optedOut) {
                ++tally.info.refused;
                _peerReached(outcome.dev);
            } else if (outcome.walkBase) {
                auto walking = _syncByWalk(pass, outcome.dev, *outcome.walkBase, &tally);
                co_await std::move(walking);
                if (!self || pass->cancelled)
                    co_return;
            } else {
                _peerMissed(outcome.dev);
                tally.offline.append(outcome.dev);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && !pass->cancelled)
        _endPass(*pass, tally, int(others.size()) - _foreignResponders);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<FileServerController::SyncOutcome> FileServerController::_probePeer(std::shared_ptr<SyncPass> pass,
                                                                                QString dev, bool force)
{
    QPointer<FileServerController> self(this);
    SyncOutcome outcome{.dev = dev};
    if (!force && _backoffActive(dev)) {
        outcome.skipped = true;
        co_return outcome;
    }
    const QString expect = pass->token + QLatin1Char('/') + dev;
    const QString tokenPart = QString::fromUtf8(QUrl::toPercentEncoding(pass->token));
    QStringList relayUrls;
    for (const QString& host : std::as_const(pass->relays))
        relayUrls.append(QStringLiteral("https://") + host + QStringLiteral("/fs/") + tokenPart + QLatin1Char('/') +
                         dev + QLatin1Char('/'));
    const auto store = pass->store;
    const QList<PeerCandidate> candidates = store->candidatesFor(dev, relayUrls);
    const bool relaysOnly = std::all_of(candidates.begin(), candidates.end(),
                                        [](const PeerCandidate& c) { return c.route == PeerRoute::relay; });
    if (!store->directPaused() && relaysOnly)
        _ensureBridge(dev);

    auto& prefs = _deps.routing.preferences();
    const auto remoteVersion = prefs.getInt(_sk(QLatin1String(kFsSyncRemoteVersionPrefix) + dev));
    const auto localVersion = prefs.getInt(_sk(QLatin1String(kFsSyncLocalVersionPrefix) + dev));
    const bool shortcut =
        !force && !_dueForFullCompare(dev) && remoteVersion && localVersion && *localVersion == pass->index->version();

    for (const PeerCandidate& candidate : candidates) {
        if (!self || pass->cancelled)
            co_return outcome;
        const bool relay = candidate.route == PeerRoute::relay;
        if (candidate.needsPassport()) {
            auto checking = pass->passport->mayAuthenticate(dev, candidate, pass->token);
            const bool mayAuthenticate = co_await std::move(checking);
            if (!self || pass->cancelled)
                co_return outcome;
            if (!mayAuthenticate)
                continue;
        }
        WebDavDavClientOptions options{
            .isSyncClient = true, .requestHash = false, .slotAddr = relay ? QString() : expect};
        const auto client = _deps.syncClient
                                ? _deps.syncClient(pass->user, pass->password, std::move(options))
                                : std::make_shared<WebDavDavClient>(_deps.http, _deps.executors, pass->user,
                                                                    pass->password, std::move(options));
        pass->clients.push_back(client);
        QElapsedTimer stopwatch;
        stopwatch.start();
        std::optional<QString> identity;
        const WebDavDavClient::OnSlot onSlot = [&identity](const QString& slot) {
            identity = slot.isEmpty() ? std::nullopt : std::optional<QString>(slot);
        };
        const WebDavDavClient::OnDirect onDirect = [store, dev](const QStringList& endpoints) {
            store->noteDirectEndpoints(dev, endpoints);
        };
        const QUrl base(candidate.baseUrl);
        // A responder that is not the device: over a relay another slot's
        // server or an old one, so the device is left out of this pass;
        // elsewhere only this way is discounted.
        const auto notTheDevice = [&] {
            client->close();
            if (!relay) {
                store->noteFailure(dev, candidate);
                return false;
            }
            _noteForeignResponder(dev, expect, identity);
            outcome.skipped = true;
            return true;
        };
        try {
            if (shortcut) {
                auto asking = client->fetchIndexVersion(base, onDirect, onSlot);
                const auto version = co_await std::move(asking);
                if (!self || pass->cancelled)
                    co_return outcome;
                // A failed request announces no one: it goes on to the full
                // fetch, which tells an unreachable device from a stranger.
                if (version && identity != expect) {
                    if (notTheDevice())
                        co_return outcome;
                    continue;
                }
                if (version) {
                    store->noteSuccess(dev, candidate, stopwatch.elapsed(), false);
                    if (*version == *remoteVersion) {
                        store->noteSuccess(dev, candidate);
                        if (!relay)
                            pass->direct.insert(dev);
                        _versionSkips[dev] = _versionSkips.value(dev) + 1;
                        client->close();
                        outcome.skipped = true;
                        outcome.synced = true;
                        co_return outcome;
                    }
                }
            }
            auto fetching = client->fetchIndex(base, onDirect, onSlot);
            auto index = co_await std::move(fetching);
            if (!self || pass->cancelled)
                co_return outcome;
            if (identity != expect) {
                if (notTheDevice())
                    co_return outcome;
                continue;
            }
            if (!index) {
                client->close();
                if (relay) {
                    if (!outcome.walkBase)
                        outcome.walkBase = candidate.baseUrl;
                } else {
                    store->noteFailure(dev, candidate);
                }
                continue;
            }
            store->noteSuccess(dev, candidate, stopwatch.elapsed(), true);
            if (!relay)
                pass->direct.insert(dev);
            client->setEndToEnd(index->enc);
            outcome.peer = GlobalPeer{dev, std::move(*index), client.get(), base};
            outcome.client = client;
            co_return outcome;
        } catch (const WebDavException& e) {
            client->close();
            if (e.status() == 403) {
                outcome.optedOut = true;
                co_return outcome;
            }
        } catch (const std::exception&) {
            client->close();
        }
        if (!self || pass->cancelled)
            co_return outcome;
        store->noteFailure(dev, candidate);
    }
    co_return outcome;
}

QCoro::Task<void> FileServerController::_syncIndexed(std::shared_ptr<SyncPass> pass, std::vector<SyncOutcome>* outcomes,
                                                     SyncTally* tally)
{
    QPointer<FileServerController> self(this);
    std::vector<GlobalPeer> peers;
    for (const SyncOutcome& outcome : *outcomes) {
        if (outcome.peer)
            peers.push_back(*outcome.peer);
    }
    if (peers.empty() || !pass->index)
        co_return;
    auto& prefs = _deps.routing.preferences();
    FolderIndex& index = *pass->index;
    const qint64 versionBefore = index.version();
    const bool joinPending = prefs.value(kFsJoinPending, _sk(kFsJoinPending.bareName()));
    std::optional<FileTrash> trash;
    if (_trash)
        trash = *_trash;
    IndexedSyncService service(joinPending, index, _deps.hashCache, trash, _deps.clock);
    pass->indexedSync = &service;
    const auto progress = [this, self, pass](qint64 done, qint64 total) {
        if (self && !_disposed && !pass->cancelled)
            _update({.syncDoneBytes = done, .syncTotalBytes = total});
    };
    try {
        auto syncing = service.syncGlobal(pass->root, progress, peers);
        const IndexedSyncResult result = co_await std::move(syncing);
        if (self && !pass->cancelled) {
            for (const GlobalPeer& peer : peers) {
                auto remote =
                    prefs.setInt(_sk(QLatin1String(kFsSyncRemoteVersionPrefix) + peer.device), peer.index.version);
                auto local = prefs.setInt(_sk(QLatin1String(kFsSyncLocalVersionPrefix) + peer.device), versionBefore);
            }
            tally->info.downloaded = result.downloaded;
            tally->info.deleted = result.deleted;
            tally->info.conflicts = result.conflicts;
            tally->info.failed = result.failed;
            for (const QString& dev : std::as_const(pass->direct))
                tally->directFailures += result.failuresPerDevice.value(dev);
            tally->failureLines = result.failureLines;
            tally->info.byIndex = int(peers.size());
        }
    } catch (const std::exception& e) {
        if (self && !pass->cancelled)
            _log(QStringLiteral("синхронизация по индексу не удалась: ") + QString::fromUtf8(e.what()));
    }
    pass->indexedSync = nullptr;
    for (SyncOutcome& outcome : *outcomes) {
        if (outcome.client)
            outcome.client->close();
    }
    tally->info.devices = tally->info.byIndex;
}

QCoro::Task<void> FileServerController::_syncByWalk(std::shared_ptr<SyncPass> pass, QString dev, QString walkBase,
                                                    SyncTally* tally)
{
    QPointer<FileServerController> self(this);
    auto& prefs = _deps.routing.preferences();
    const QString key = _sk(QLatin1String(kFsSyncManifestPrefix) + dev);
    QSet<QString> previous;
    for (const QString& path : prefs.getStringList(key).value_or(QStringList()))
        previous.insert(path);
    const auto trash = _trash ? _trash : std::make_shared<FileTrash>(pass->root, kWalkTrashDays);
    FolderSyncService service(_deps.hashCache, _deps.http, _deps.executors);
    try {
        auto walking = service.syncFolder(previous, pass->root, pass->password, QUrl(walkBase), *trash, pass->user);
        const SyncResult result = co_await std::move(walking);
        if (!self || pass->cancelled)
            co_return;
        if (result.forbidden) {
            ++tally->info.refused;
            _peerReached(dev);
        } else if (result.ok) {
            QStringList paths(result.manifest.begin(), result.manifest.end());
            paths.sort();
            auto storing = prefs.setStringList(key, paths);
            co_await std::move(storing);
            if (!self || pass->cancelled)
                co_return;
            _peerReached(dev);
            ++tally->info.devices;
            ++tally->info.byWalk;
            tally->info.uploaded += result.uploaded;
            tally->info.downloaded += result.downloaded;
            tally->info.deleted += result.deleted;
        } else {
            _peerMissed(dev);
        }
    } catch (const std::exception& e) {
        if (!self || pass->cancelled)
            co_return;
        _log(QStringLiteral("синхронизация обходом с ") + dev + QStringLiteral(" не удалась: ") +
             QString::fromUtf8(e.what()));
        _peerMissed(dev);
    }
}

void FileServerController::_endPass(const SyncPass& pass, const SyncTally& tally, int expected)
{
    _saveDirectEndpoints();
    _watchdog.reset();
    _syncBusy = false;
    _currentPass.reset();
    auto& prefs = _deps.routing.preferences();
    const QString joinKey = _sk(kFsJoinPending.bareName());
    if (tally.info.devices > 0 && prefs.value(kFsJoinPending, joinKey))
        auto clearing = prefs.remove(joinKey);
    PeerCandidateStore& store = *pass.store;
    store.notePassResult(tally.directFailures, !pass.direct.isEmpty());

    SyncInfo info;
    const int refused = tally.info.refused;
    if (tally.info.devices >= 1) {
        info = tally.info;
        info.kind = SyncInfoKind::done;
        info.offline = 0;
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
    if (!_disposed) {
        _update({.directPaused = store.directPaused(),
                 .syncing = false,
                 .syncDoneBytes = 0,
                 .syncTotalBytes = 0,
                 .syncErrors = tally.failureLines,
                 .syncInfo = info});
    }
    if (!tally.offline.isEmpty() && !_disposed)
        auto sweeping = _discoverPeersOnLan(tally.offline, pass.token);
}

void FileServerController::_onWatchdog()
{
    if (!_syncBusy)
        return;
    // The stalled pass stops before the slot is free, so that the next pass
    // never writes the same files alongside it.
    if (const auto stalled = std::exchange(_currentPass, nullptr))
        stalled->cancel();
    _syncBusy = false;
    _log(QStringLiteral("синхронизация зависла и прервана"));
    _update({.syncing = false, .syncInfo = SyncInfo::of(SyncInfoKind::stalled)});
}

bool FileServerController::_backoffActive(const QString& dev) const
{
    const auto until = _peerBackoffUntil.constFind(dev);
    return until != _peerBackoffUntil.constEnd() && *until > _clock->nowMs();
}

bool FileServerController::_dueForFullCompare(const QString& dev)
{
    if (_versionSkips.value(dev) < kSkipsBeforeFullFetch)
        return false;
    _versionSkips[dev] = 0;
    return true;
}

void FileServerController::_peerReached(const QString& dev)
{
    _peerMisses.remove(dev);
    _peerBackoffUntil.remove(dev);
}

void FileServerController::_peerMissed(const QString& dev)
{
    const int misses = _peerMisses.value(dev);
    _peerMisses[dev] = misses + 1;
    const qint64 seconds = kMissBackoffSeconds[std::min(misses, int(std::size(kMissBackoffSeconds)) - 1)];
    _peerBackoffUntil[dev] = _clock->nowMs() + seconds * 1000;
}

void FileServerController::_noteForeignResponder(const QString& dev, const QString& expect,
                                                 const std::optional<QString>& identity)
{
    ++_foreignResponders;
    _log(QStringLiteral("сосед ") + dev + QStringLiteral(": ожидали «") + expect + QStringLiteral("», ответил «") +
         identity.value_or(QStringLiteral("без паспорта (старая версия)")) + QStringLiteral("» — пропущен"));
}

} // namespace orbvane
