// FileServerController: the relays a slot knows and prefers, its relay
// agent's lifecycle, and the health tick that heals a slot the relay lost.
#include "core/files/folder_index.h"
#include "core/fileserver/file_server_controller.h"
#include "core/relay/addressability_watch.h"
#include "core/relay/fd_exhaustion.h"
#include "core/relay/lan_sweep.h"
#include "core/relay/peer_candidate_store.h"
#include "core/relay/relay_host_table.h"
#include "core/relay/remote_access_agent.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"
#include "core/util/async_gate.h"
#include "core/util/clock.h"
#include "core/util/qt_timer_source.h"
#include "core/vpn/random_source.h"

#include <QHostInfo>
#include <QPointer>

namespace orbvane {

using namespace prefkeys;

namespace {

// In milliseconds: one tick a minute, so an agent that went missing may wait up to 60 s before the
// tick looks at it.
constexpr qint64 kHealthTickMs = 60000;
const QString kProbePlace = QStringLiteral("FileServerController._probeAddressability");

} // namespace

void FileServerController::_initPeerTransport()
{
    if (!_deps.clock)
        _ownClock = std::make_unique<SystemClock>();
    _clock = _deps.clock ? _deps.clock : _ownClock.get();
    if (!_deps.timers)
        _ownTimers = std::make_unique<QtTimerSource>();
    _timers = _deps.timers ? _deps.timers : _ownTimers.get();
    if (!_deps.fdExhaustion)
        _ownFdExhaustion = std::make_unique<FdExhaustion>();
    _fdExhaustion = _deps.fdExhaustion ? _deps.fdExhaustion : _ownFdExhaustion.get();
    if (!_deps.random)
        _ownRandom = std::make_unique<SystemRandomSource>();
    RandomSource& random = _deps.random ? *_deps.random : *_ownRandom;
    // A relay given in the dependencies replaces the built-in API relay; an empty string means the
    // default.
    _relaySelection = std::make_unique<RelaySelection>(
        _deps.apiRelay.isEmpty() ? RelaySelection::defaultApiRelay() : _deps.apiRelay, random);
    _addressability = std::make_unique<AddressabilityWatch>(*_clock);
    // The order matters from here on. The store needs the clock, the saved endpoints are imported
    // into the store, and the sweep is built on both. _loadDirectEndpoints also sets the text that
    // later saves are compared with.
    _candidates = std::make_shared<PeerCandidateStore>(*_clock);
    _candidates->importEndpoints(_loadDirectEndpoints());
    _lanSweep = std::make_shared<LanSweep>(*_clock, *_candidates, [](QString target, QString token) {
        return _probeLanPassport(std::move(target), std::move(token));
    });
}

// --- the relay list and the preference ------------------------------------------

QStringList FileServerController::orderRelayHosts(const QStringList& hosts, const QMap<QString, QString>& regions,
                                                  bool inRussia)
{
    return RelaySelection::orderRelayHosts(hosts, regions, inRussia);
}

// Worked out from the preferences on each call and not cached, so a list stored by setFsRelays
// counts from the next call on.
QStringList FileServerController::_relayHosts() const
{
    return _relaySelection->relayHosts(_deps.routing.preferences().value(kFsRelayHosts), _relayRegions(),
                                       _deviceInRussia());
}

QMap<QString, QString> FileServerController::_relayRegions() const
{
    return RelaySelection::parseRegions(_deps.routing.preferences().value(kFsRelayRegions));
}

QMap<QString, qint64> FileServerController::_relayWeights() const
{
    return RelaySelection::parseWeights(_deps.routing.preferences().value(kFsRelayWeights));
}

bool FileServerController::_deviceInRussia()
{
    return RelaySelection::deviceInRussia();
}

std::optional<QString> FileServerController::_pickOptimalFrom(std::vector<RelaySelection::Ping> results) const
{
    return _relaySelection->pickOptimalFrom(std::move(results), _relayRegions(), _relayWeights(), _deviceInRussia());
}

QString FileServerController::preferredRelayHost() const
{
    return _deps.routing.preferences().value(kFsPreferredRelay, _sk(kFsPreferredRelay.bareName()));
}

// Stores the account's relay list, then lets the slot choose one. The host text is written only
// when it changed, while regions and weights are written each time. The choice comes last because
// it reads all three back from the preferences: the hosts to ping, and the regions and weights to
// judge the answers by.
QCoro::Task<void> FileServerController::setFsRelays(QList<FsRelay> relays)
{
    auto& prefs = _deps.routing.preferences();
    const QString hosts = RelaySelection::hostsText(relays);
    if (hosts != prefs.value(kFsRelayHosts)) {
        auto storing = prefs.setValue(kFsRelayHosts, hosts);
        co_await std::move(storing);
    }
    auto regions = prefs.setValue(kFsRelayRegions, RelaySelection::regionsText(relays));
    co_await std::move(regions);
    auto weights = prefs.setValue(kFsRelayWeights, RelaySelection::weightsText(relays));
    co_await std::move(weights);
    auto selecting = autoSelectRelayIfUnset();
    co_await std::move(selecting);
}

// Measures the known relays at the same time. QCoro tasks start when called, so the first loop
// launches every ping and the second only collects. With answers after 80, 300 and 120 ms the wait
// is about 300 ms, not 500. Results keep the order of the hosts.
QCoro::Task<std::vector<RelaySelection::Ping>> FileServerController::_pingAllRelays()
{
    const QStringList hosts = _relayHosts();
    std::vector<QCoro::Task<qint64>> pings;
    for (const QString& host : hosts)
        pings.push_back(RemoteAccessAgent::pingRelayHealth(_deps.http, host));
    std::vector<RelaySelection::Ping> results;
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        qint64 elapsed = RemoteAccessAgent::kRelayDown;
        try {
            elapsed = co_await std::move(pings[static_cast<size_t>(i)]);
        } catch (const std::exception&) {
            // One ping that throws counts as a relay that is down and does not spoil the rest: if
            // the second of three fails, the other two keep their times.
            elapsed = RemoteAccessAgent::kRelayDown;
        }
        results.push_back({hosts[i], elapsed});
    }
    co_return results;
}

QCoro::Task<void> FileServerController::autoSelectRelayIfUnset()
{
    // Chooses only for a synced account with no preference yet and at least two relays, as a
    // single one leaves nothing to choose. _autoSelecting turns away a second call while the pings
    // run; onRelay of each agent calls this again.
    if (_autoSelecting || !state().accountSynced || !preferredRelayHost().isEmpty() || _relayHosts().size() < 2)
        co_return;
    QPointer<FileServerController> self(this);
    _autoSelecting = true;
    try {
        auto pinging = _pingAllRelays();
        auto results = co_await std::move(pinging);
        // Asked again after the pings: the user may have picked a relay meanwhile, and that choice
        // must not be overwritten.
        if (self && !_disposed && preferredRelayHost().isEmpty()) {
            if (const auto pick = _pickOptimalFrom(std::move(results))) {
                auto storing = _setPreferredRelay(*pick);
                co_await std::move(storing);
                if (self && _deps.onRelayChanged) {
                    auto telling = _deps.onRelayChanged(_slotId, *pick);
                    co_await std::move(telling);
                }
            }
        }
    } catch (const std::exception& e) {
        if (self)
            _log(QStringLiteral("автовыбор релея не удался: ") + QString::fromUtf8(e.what()));
    }
    // Reached after success, after no pick and after a caught exception alike, so a failed attempt
    // does not block the next one. The flag is a member, hence the guard.
    if (self)
        _autoSelecting = false;
}

QCoro::Task<void> FileServerController::selectRelay(QString host)
{
    const QString chosen = host.trimmed();
    // Only a relay from the current list is taken, compared after trimming; any other host leaves
    // the preference and the agent as they were.
    if (!_relayHosts().contains(chosen))
        co_return;
    auto storing = _setPreferredRelay(chosen);
    co_await std::move(storing);
}

QCoro::Task<QString> FileServerController::detectFastestRelay()
{
    auto pinging = _pingAllRelays();
    auto results = co_await std::move(pinging);
    // Unlike the automatic choice, this replaces an existing preference. When no pick comes back,
    // the first host in the order is used, and with an empty list that is an empty string.
    const QString chosen = _pickOptimalFrom(std::move(results)).value_or(_relayHosts().value(0));
    auto storing = _setPreferredRelay(chosen);
    co_await std::move(storing);
    co_return chosen;
}

// Stores the preference, shows it in the state and moves a running agent over to it. The write
// must finish first, because _syncAgentBody reads the relay from the preferences and not from an
// argument. Without an agent nothing is started here; the next one picks the value up. The guard
// is checked after each wait, as the controller may be disposed in between.
QCoro::Task<void> FileServerController::_setPreferredRelay(QString host)
{
    QPointer<FileServerController> self(this);
    auto storing = _deps.routing.preferences().setValue(kFsPreferredRelay, _sk(kFsPreferredRelay.bareName()), host);
    co_await std::move(storing);
    if (!self || _disposed)
        co_return;
    _update({.remoteRelayHost = host});
    if (!_agent)
        co_return;
    auto stopping = _stopAgent();
    co_await std::move(stopping);
    if (!self || _disposed)
        co_return;
    auto starting = _syncAgent();
    co_await std::move(starting);
}

QString FileServerController::_platformDeviceName()
{
    QString name = QHostInfo::localHostName().trimmed();
    if (name.isEmpty() || name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Mac");
    // Takes off the six characters of the suffix, so "studio.local" becomes "studio". An empty
    // name or "localhost" was already replaced above, as neither tells devices apart.
    if (name.endsWith(QLatin1String(".local")))
        name.chop(6);
    return name;
}

// --- the slot's agent ------------------------------------------------------------

QCoro::Task<void> FileServerController::_chainAgentWork(std::function<QCoro::Task<void>()> body)
{
    auto running = _agentChain.run(std::move(body));
    co_await std::move(running);
}

QCoro::Task<void> FileServerController::_syncAgent()
{
    auto running = _chainAgentWork([this]() -> QCoro::Task<void> { return _syncAgentBody(); });
    co_await std::move(running);
}

RemoteAccessAgentConfig FileServerController::_agentConfig(QString preferred, QStringList relays)
{
    const auto& current = state();
    RemoteAccessAgentConfig config;
    config.deviceKey = current.deviceKey;
    // The name the user gave wins; the host name stands in only while none is set.
    config.deviceName = current.deviceName.isEmpty() ? _platformDeviceName() : current.deviceName;
    config.language = _effectiveLang();
    config.boundPort = quint16(current.boundPort);
    config.preferredRelay = preferred;
    config.relays = relays;
    config.slotIdentity = current.slotIdentity();
    config.token = current.remoteToken();
    config.syncEnabled = current.syncEnabled;
    return config;
}

std::unique_ptr<RemoteAccessAgent> FileServerController::_makeAgent(RemoteAccessAgentConfig config)
{
    return std::make_unique<RemoteAccessAgent>(
        std::move(config), RemoteAccessAgent::Services{*_clock, *_timers, *_fdExhaustion, _deps.http});
}

// Brings the agent in line with the state and can be called at any time. If remote access is not
// wanted, a running agent is stopped; if one already runs, nothing happens; otherwise the relay
// preference is settled and a new agent is built and started. A changed setting therefore does not
// reach a running agent from here: it has to be stopped first, as _setPreferredRelay does.
QCoro::Task<void> FileServerController::_syncAgentBody()
{
    QPointer<FileServerController> self(this);
    const bool wanted = state().running && state().config.remoteEnabled;
    if (!wanted) {
        if (_agent) {
            auto stopping = _stopAgent();
            co_await std::move(stopping);
        }
        co_return;
    }
    if (_agent || _disposed)
        co_return;

    auto& prefs = _deps.routing.preferences();
    QStringList relays = _relayHosts();
    const bool accountRelaysKnown = !prefs.value(kFsRelayHosts).trimmed().isEmpty();
    const QString key = _sk(kFsPreferredRelay.bareName());
    const QString stored = prefs.value(kFsPreferredRelay, key);
    QString preferred = migrateRelayHost(stored);
    // A stored host that migrateRelayHost maps to another one is written back, so the next start
    // finds the new name.
    if (!preferred.isEmpty() && preferred != stored) {
        auto storing = prefs.setValue(kFsPreferredRelay, key, preferred);
        co_await std::move(storing);
    }
    // A relay the account no longer has: forgotten. Until the account's
    // relays are known, the preference is tried first.
    if (accountRelaysKnown && !preferred.isEmpty() && !relays.contains(preferred)) {
        auto removing = prefs.remove(key);
        co_await std::move(removing);
        preferred.clear();
    }
    // The writes above may have suspended, and another call may have started an agent by now.
    // Without the last test that agent would be replaced without being stopped.
    if (!self || _disposed || _agent)
        co_return;
    // Only reached with an unlisted preference while the account's relays are unknown, since
    // otherwise it was cleared above. With relays a and b and preference c, the agent gets c, a,
    // b.
    if (!preferred.isEmpty() && !relays.contains(preferred))
        relays.prepend(preferred);
    if (!preferred.isEmpty() && preferred != state().remoteRelayHost)
        _update({.remoteRelayHost = preferred});

    auto config = _agentConfig(preferred, relays);
    // The callbacks can fire after the controller is gone, so each tests the QPointer before it
    // touches a member through this. The state is updated only on a real change, so repeated
    // reports of the same relay cause no further updates.
    config.onRelay = [this, self](const QString& host) {
        if (!self || _disposed)
            return;
        auto selecting = autoSelectRelayIfUnset();
        if (host != state().remoteRelayHost)
            _update({.remoteRelayHost = host});
        if (state().relayUnreachableHost)
            _update({.clearRelayUnreachable = true});
    };
    config.onConnected = [this, self] {
        if (self && !_disposed) {
            auto background = _onAgentConnected();
        }
    };
    config.onWake = [this, self](const QString&) {
        if (self && !_disposed) {
            _syncWithDevices();
        }
    };
    config.onRelayUnreachable = [this, self](const QString& host) {
        if (self && !_disposed && state().relayUnreachableHost != host)
            _update({.relayUnreachableHost = host});
    };
    config.onRelayReachable = [this, self] {
        if (self && !_disposed && state().relayUnreachableHost)
            _update({.clearRelayUnreachable = true});
    };
    config.onP2pSignal = [this, self](const QVariantMap& signal) {
        if (self && !_disposed)
            _onP2pSignal(signal);
    };
    // Remembers which sync setting the agent was built with. It has to be read here, as the config
    // is moved away on the next line.
    _agentSyncFlag = config.syncEnabled;
    _agent = _makeAgent(std::move(config));
    _agent->start();
    // Set as soon as the agent is started, without waiting for onConnected.
    _update({.remoteConnected = true});
    _syncHealthTimer();
    _syncAutoOffTimer();
}

QCoro::Task<void> FileServerController::_onAgentConnected()
{
    QPointer<FileServerController> self(this);
    // The rescan comes before the notice, so that the index is fresh when the agent announces it.
    // A scan that throws is only logged, and the notice and the sync still follow.
    if (auto index = _index) {
        try {
            auto scanning = index->scan();
            co_await std::move(scanning);
        } catch (const std::exception& e) {
            if (self)
                _log(QStringLiteral("пересканирование после подключения: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!self || _disposed)
        co_return;
    // The agent may have been stopped during the scan, so it is looked up again.
    if (_agent)
        _agent->notifyIndexChanged();
    _syncWithDevices();
}

// Ends the slot's agent and clears what the state says about it. Without an agent it still resets
// the flags, so a repeated call does no harm.
QCoro::Task<void> FileServerController::_stopAgent()
{
    QPointer<FileServerController> self(this);
    _agentSyncFlag.reset();
    // Moved out before the wait, so _agent reads as null while the stop is under way. The local
    // owner keeps the object alive until stop() has finished.
    if (auto agent = std::move(_agent)) {
        auto stopping = agent->stop();
        co_await std::move(stopping);
    }
    if (!self || _disposed)
        co_return;
    _syncHealthTimer();
    _syncAutoOffTimer();
    _update({.remoteConnected = false, .clearRelayUnreachable = true});
}

// Replaces the agent with a new one, where forceReconnect keeps the same object. _syncAgent
// decides afresh, so if remote access was turned off during the stop, none is started.
QCoro::Task<void> FileServerController::_restartAgentHard()
{
    QPointer<FileServerController> self(this);
    auto stopping = _stopAgent();
    co_await std::move(stopping);
    if (!self || _disposed)
        co_return;
    auto starting = _syncAgent();
    co_await std::move(starting);
}

// --- health ----------------------------------------------------------------------

void FileServerController::_syncHealthTimer()
{
    // The last condition keeps the tick going while remote access is wanted but no agent exists,
    // because _reassertAgentAlive is what builds the missing one. A timer that already runs is
    // left alone, so frequent calls do not put off the next tick.
    const bool wanted =
        _agent || !_shareAgents.empty() || (state().running && state().config.remoteEnabled && !_disposed);
    if (wanted && !_healthTimer)
        _healthTimer = _timers->periodic(kHealthTickMs, [this] { auto ticking = _onHealthTick(); });
    else if (!wanted && _healthTimer)
        _healthTimer.reset();
}

// Runs the checks one after another, descriptors first, since running out of them may restart the
// whole app. Each wait can outlive the controller, hence the guard between the steps.
QCoro::Task<void> FileServerController::_onHealthTick()
{
    QPointer<FileServerController> self(this);
    auto checking = _checkFdExhaustion();
    co_await std::move(checking);
    if (!self || _disposed)
        co_return;
    auto reasserting = _reassertSyncFlag();
    co_await std::move(reasserting);
    if (!self || _disposed)
        co_return;
    auto alive = _reassertAgentAlive();
    co_await std::move(alive);
}

QCoro::Task<void> FileServerController::_checkFdExhaustion()
{
    const auto detection = _fdExhaustion->takeDetection();
    // Without a restart function a detection leads to nothing here. The function's answer is
    // ignored, and the tick goes on to its other checks.
    if (detection && _deps.restartApp)
        _deps.restartApp(FdExhaustion::restartReason(*detection));
    co_return;
}

// Heals the share agents first, then the slot's own. A stale agent reconnects and a dead one is
// kicked. Only the slot's own agent, when it looks healthy, is also probed for being reachable
// through the relay.
QCoro::Task<void> FileServerController::_reassertAgentAlive()
{
    QPointer<FileServerController> self(this);
    // The ids are copied because the map may change during a wait, which could invalidate an
    // iterator. Each id is looked up again, and one that has vanished is skipped.
    QStringList shareIds;
    for (const auto& entry : _shareAgents)
        shareIds.append(entry.first);
    for (const QString& id : shareIds) {
        const auto it = _shareAgents.find(id);
        if (it == _shareAgents.end())
            continue;
        RemoteAccessAgent* agent = it->second.get();
        if (agent->looksStale()) {
            auto reconnecting = agent->forceReconnect();
            co_await std::move(reconnecting);
            if (!self || _disposed)
                co_return;
        } else if (agent->looksDead() && agent->isRunning()) {
            agent->kick();
        }
    }
    if (!_agent) {
        // No agent although one is wanted, for instance after a start that failed: this is where
        // it is built again.
        if (state().running && state().config.remoteEnabled) {
            auto syncing = _syncAgent();
            co_await std::move(syncing);
        }
        co_return;
    }
    RemoteAccessAgent* agent = _agent.get();
    if (agent->looksStale()) {
        auto reconnecting = agent->forceReconnect();
        co_await std::move(reconnecting);
    } else if (agent->looksDead()) {
        agent->kick();
    } else {
        auto probing = _probeAddressability(agent);
        co_await std::move(probing);
    }
}

QCoro::Task<void> FileServerController::_probeAddressability(RemoteAccessAgent* agent)
{
    // A probe needs a live connection, and startProbe has to agree, so not every tick leads to
    // one.
    if (!agent->isConnected() || !_addressability->startProbe())
        co_return;
    QPointer<FileServerController> self(this);
    // The agent can be stopped and destroyed while the answer is awaited. The guard then reads
    // null: the note gets an empty relay and a reconnect is skipped.
    QPointer<RemoteAccessAgent> probed(agent);
    auto probing = agent->probeAddressable();
    const auto seen = co_await std::move(probing);
    if (!self || _disposed)
        co_return;
    const RelayHealStep step = _addressability->noteAnswer(seen);
    if (step == RelayHealStep::none)
        co_return;
    const int misses = _addressability->misses();
    // Noted before the healing starts, since restarting the app may leave no later chance, and the
    // reconnect or the new agent would change the relay named in the note.
    if (_deps.noteError)
        _deps.noteError(AddressabilityWatch::noteText(probed ? probed->currentRelay() : QString(),
                                                      state().remoteToken(), state().deviceKey, misses, step),
                        kProbePlace);
    switch (step) {
    case RelayHealStep::reconnect:
        if (probed) {
            auto reconnecting = probed->forceReconnect();
            co_await std::move(reconnecting);
        }
        break;
    case RelayHealStep::restartAgent: {
        auto restarting = _restartAgentHard();
        co_await std::move(restarting);
        break;
    }
    case RelayHealStep::restartApp: {
        auto restarting = _restartApp(AddressabilityWatch::restartReason(misses));
        co_await std::move(restarting);
        break;
    }
    case RelayHealStep::none:
        break;
    }
}

QCoro::Task<void> FileServerController::_restartApp(QString reason)
{
    QPointer<FileServerController> self(this);
    // A missing restart function counts as a refusal. When the restart is accepted, the agent is
    // left alone, as the whole app is about to go.
    const bool restarted = _deps.restartApp && _deps.restartApp(reason);
    // Refused (once per 30 minutes) or failed: a new agent is the next best.
    if (restarted || !self || _disposed)
        co_return;
    auto agentRestart = _restartAgentHard();
    co_await std::move(agentRestart);
}

} // namespace orbvane
