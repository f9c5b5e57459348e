/*
 * Chooses a relay for the slot and runs an agent on it while the slot is running with remote
 * access on. The preferences hold the relay list and the preferred host; syncAgentBody turns them
 * and the slot's state into an agent config, and the agent's callbacks lead back into the state or
 * out through the hooks. A new preference is stored first and then applied by replacing the agent.
 * A periodic tick checks the agent and reconnects, kicks or replaces it. The slot can go during an
 * await, hence the QPointer tests after many of them.
 */
#include "core/fileserver/relay_link.h"

#include "core/fileserver/file_server_slot_context.h"
#include "core/relay/addressability_watch.h"
#include "core/relay/fd_exhaustion.h"
#include "core/relay/relay_host_table.h"
#include "core/relay/remote_access_agent.h"
#include "core/storage/preference_keys.h"
#include "core/util/timer_source.h"

#include <QHostInfo>
#include <QPointer>

namespace orbvane {

using namespace prefkeys;

namespace {

// One minute between health ticks.
constexpr qint64 kHealthTickMs = 60000;
const QString kProbePlace = QStringLiteral("FileServerController._probeAddressability");

// The machine's name for the relay ("Mac" when it has none).
QString platformDeviceName()
{
    QString name = QHostInfo::localHostName().trimmed();
    if (name.isEmpty() || name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Mac");
    // "studio.local" becomes "studio"; a blank name or "LocalHost" in any case has already become
    // "Mac" above.
    if (name.endsWith(QLatin1String(".local")))
        name.chop(6);
    return name;
}

} // namespace

RelayLink::RelayLink(FileServerSlotContext& ctx, Hooks hooks)
    : _ctx(ctx), _hooks(std::move(hooks)),
      _relaySelection(std::make_unique<RelaySelection>(
          ctx.deps().apiRelay.isEmpty() ? RelaySelection::defaultApiRelay() : ctx.deps().apiRelay, ctx.deps().random)),
      _addressability(std::make_unique<AddressabilityWatch>(ctx.clock()))
{
}

RelayLink::~RelayLink() = default;

// --- the relay list and the preference ------------------------------------------

QStringList RelayLink::relayHosts() const
{
    return _relaySelection->relayHosts(_ctx.prefs().value(kFsRelayHosts), relayRegions(),
                                       RelaySelection::deviceInRussia());
}

QMap<QString, QString> RelayLink::relayRegions() const
{
    return RelaySelection::parseRegions(_ctx.prefs().value(kFsRelayRegions));
}

QMap<QString, qint64> RelayLink::relayWeights() const
{
    return RelaySelection::parseWeights(_ctx.prefs().value(kFsRelayWeights));
}

QString RelayLink::apiRelay() const
{
    return _relaySelection->apiRelay();
}

std::optional<QString> RelayLink::pickOptimalFrom(std::vector<RelaySelection::Ping> results) const
{
    return _relaySelection->pickOptimalFrom(std::move(results), relayRegions(), relayWeights(),
                                            RelaySelection::deviceInRussia());
}

QString RelayLink::preferredRelayHost() const
{
    return _ctx.value(kFsPreferredRelay);
}

QStringList RelayLink::relaysPreferredFirst() const
{
    QStringList relays = relayHosts();
    const QString preferred = preferredRelayHost();
    // Only reorders: with relays a, b, c a preference for c gives c, a, b, while a preference for
    // d, which is not in the list, leaves a, b, c.
    if (!preferred.isEmpty() && relays.contains(preferred)) {
        relays.removeAll(preferred);
        relays.prepend(preferred);
    }
    return relays;
}

QStringList RelayLink::relaysWithPreferred() const
{
    QStringList relays = relayHosts();
    const QString preferred = preferredRelayHost();
    // Only adds: with relays a, b, c a preference for d gives d, a, b, c, while a preference for c
    // keeps the order as it is.
    if (!preferred.isEmpty() && !relays.contains(preferred))
        relays.prepend(preferred);
    return relays;
}

QCoro::Task<void> RelayLink::setFsRelays(QList<FsRelay> relays)
{
    auto& prefs = _ctx.prefs();
    const QString hosts = RelaySelection::hostsText(relays);
    if (hosts != prefs.value(kFsRelayHosts)) {
        auto storing = prefs.setValue(kFsRelayHosts, hosts);
        co_await std::move(storing);
    }
    auto regions = prefs.setValue(kFsRelayRegions, RelaySelection::regionsText(relays));
    co_await std::move(regions);
    auto weights = prefs.setValue(kFsRelayWeights, RelaySelection::weightsText(relays));
    co_await std::move(weights);
    // Comes last because the choice reads the hosts, regions and weights back from the
    // preferences.
    auto selecting = autoSelectRelayIfUnset();
    co_await std::move(selecting);
}

QCoro::Task<std::vector<RelaySelection::Ping>> RelayLink::pingAllRelays()
{
    const QStringList hosts = relayHosts();
    std::vector<QCoro::Task<qint64>> pings;
    // QCoro tasks start when they are called, so all pings are under way before the first is
    // awaited, and the wait is near the slowest ping rather than the sum of them.
    for (const QString& host : hosts)
        pings.push_back(RemoteAccessAgent::pingRelayHealth(_ctx.deps().http, host));
    std::vector<RelaySelection::Ping> results;
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        // A ping that throws counts as a relay that is down, so the result has one entry per host,
        // in the order of the list, and one failure doesn't lose the other answers.
        qint64 elapsed = RemoteAccessAgent::kRelayDown;
        try {
            elapsed = co_await std::move(pings[static_cast<size_t>(i)]);
        } catch (const std::exception&) {
            elapsed = RemoteAccessAgent::kRelayDown;
        }
        results.push_back({hosts[i], elapsed});
    }
    co_return results;
}

QCoro::Task<void> RelayLink::autoSelectRelayIfUnset()
{
    // Needs a synced account, no preference yet and at least two relays to choose between. The
    // flag turns away further calls while a round of pings is out, which matters because each
    // onRelay event calls this.
    if (_autoSelecting || !_ctx.state().accountSynced || !preferredRelayHost().isEmpty() || relayHosts().size() < 2)
        co_return;
    QPointer<RelayLink> self(this);
    _autoSelecting = true;
    try {
        auto pinging = pingAllRelays();
        auto results = co_await std::move(pinging);
        // The preference is tested again because a relay may have been chosen while the pings were
        // out; that choice wins over the automatic one.
        if (self && !_ctx.disposed() && preferredRelayHost().isEmpty()) {
            if (const auto pick = pickOptimalFrom(std::move(results))) {
                auto storing = setPreferredRelay(*pick);
                co_await std::move(storing);
                // Told only after an automatic choice; selectRelay and detectFastestRelay store
                // theirs without this callback.
                if (self && _ctx.deps().onRelayChanged) {
                    auto telling = _ctx.deps().onRelayChanged(_ctx.slotId(), *pick);
                    co_await std::move(telling);
                }
            }
        }
    } catch (const std::exception& e) {
        if (self)
            _ctx.log(QStringLiteral("автовыбор релея не удался: ") + QString::fromUtf8(e.what()));
    }
    // Reached after a caught exception too, so a failed round leaves the next call free to try
    // again.
    if (self)
        _autoSelecting = false;
}

QCoro::Task<void> RelayLink::selectRelay(QString host)
{
    const QString chosen = host.trimmed();
    // A host outside the current list is ignored without an error.
    if (!relayHosts().contains(chosen))
        co_return;
    auto storing = setPreferredRelay(chosen);
    co_await std::move(storing);
}

QCoro::Task<QString> RelayLink::detectFastestRelay()
{
    auto pinging = pingAllRelays();
    auto results = co_await std::move(pinging);
    // When no relay can be picked, the first in the list is taken. With an empty list this is an
    // empty string, which the rest of the code reads as no preference.
    const QString chosen = pickOptimalFrom(std::move(results)).value_or(relayHosts().value(0));
    auto storing = setPreferredRelay(chosen);
    co_await std::move(storing);
    co_return chosen;
}

QCoro::Task<void> RelayLink::setPreferredRelay(QString host)
{
    QPointer<RelayLink> self(this);
    // Stored before the agent is renewed, because the new agent's config takes the preferred host
    // from the preferences.
    auto storing = _ctx.setValue(kFsPreferredRelay, host);
    co_await std::move(storing);
    if (!self || _ctx.disposed())
        co_return;
    _ctx.update({.remoteRelayHost = host});
    // Without an agent the stored value is enough; the next one to start will read it.
    if (!_agent)
        co_return;
    auto renewing = renewAgent();
    co_await std::move(renewing);
}

// --- the slot's agent ------------------------------------------------------------

QCoro::Task<void> RelayLink::syncAgent()
{
    auto running = _agentChain.run([this]() -> QCoro::Task<void> { return syncAgentBody(); });
    co_await std::move(running);
}

QCoro::Task<void> RelayLink::renewAgent()
{
    QPointer<RelayLink> self(this);
    // The stop has to come first: syncAgentBody returns early while _agent is set, so the old
    // agent would stay with its old config.
    auto stopping = stopAgent();
    co_await std::move(stopping);
    if (!self || _ctx.disposed())
        co_return;
    auto starting = syncAgent();
    co_await std::move(starting);
}

RemoteAccessAgentConfig RelayLink::agentConfig(QString preferred, QStringList relays)
{
    // The config gets the slot's values as they stand at this call.
    const auto& current = _ctx.state();
    RemoteAccessAgentConfig config;
    config.deviceKey = current.deviceKey;
    config.deviceName = current.deviceName.isEmpty() ? platformDeviceName() : current.deviceName;
    config.language = _ctx.effectiveLang();
    config.boundPort = quint16(current.boundPort);
    config.preferredRelay = preferred;
    config.relays = relays;
    config.slotIdentity = current.slotIdentity();
    config.token = current.remoteToken();
    config.syncEnabled = current.syncEnabled;
    return config;
}

std::unique_ptr<RemoteAccessAgent> RelayLink::makeAgent(RemoteAccessAgentConfig config) const
{
    return std::make_unique<RemoteAccessAgent>(
        std::move(config),
        RemoteAccessAgent::Services{_ctx.clock(), _ctx.timers(), _ctx.deps().fdExhaustion, _ctx.deps().http});
}

QCoro::Task<void> RelayLink::syncAgentBody()
{
    QPointer<RelayLink> self(this);
    // The one condition that decides whether the slot should have an agent. When it fails, a
    // present agent is stopped; when it holds, a present agent is left alone, so repeated calls
    // are harmless.
    const bool wanted = _ctx.state().running && _ctx.state().config.remoteEnabled;
    if (!wanted) {
        if (_agent) {
            auto stopping = stopAgent();
            co_await std::move(stopping);
        }
        co_return;
    }
    if (_agent || _ctx.disposed())
        co_return;

    QStringList relays = relayHosts();
    // An empty stored list means the account's relays have not arrived yet, even though relayHosts
    // may still return some.
    const bool accountRelaysKnown = !_ctx.prefs().value(kFsRelayHosts).trimmed().isEmpty();
    const QString stored = preferredRelayHost();
    QString preferred = migrateRelayHost(stored);
    // A host that migrates to another name is written back, so the next start reads the new name.
    if (!preferred.isEmpty() && preferred != stored) {
        auto storing = _ctx.setValue(kFsPreferredRelay, preferred);
        co_await std::move(storing);
    }
    // A relay the account no longer has: forgotten. Until the account's
    // relays are known, the preference is tried first.
    if (accountRelaysKnown && !preferred.isEmpty() && !relays.contains(preferred)) {
        // With account relays a, b and a preference for c, c is removed here and the agent gets a,
        // b with no preference. If the account's relays were not known yet, c would stay and the
        // agent would get c, a, b.
        auto removing = _ctx.prefs().remove(_ctx.scoped(kFsPreferredRelay.bareName()));
        co_await std::move(removing);
        preferred.clear();
    }
    // The writes above can suspend, and in that time the slot may have gone or another call may
    // have made an agent, which must not be overwritten.
    if (!self || _ctx.disposed() || _agent)
        co_return;
    if (!preferred.isEmpty() && !relays.contains(preferred))
        relays.prepend(preferred);
    if (!preferred.isEmpty() && preferred != _ctx.state().remoteRelayHost)
        _ctx.update({.remoteRelayHost = preferred});

    auto config = agentConfig(preferred, relays);
    // The callbacks must be in the config before it is moved into the agent, and the sync flag is
    // copied before that move for the same reason.
    wireAgentEvents(config);
    _agentSyncFlag = config.syncEnabled;
    _agent = makeAgent(std::move(config));
    _agent->start();
    // Set as soon as the agent is started, without waiting for a relay to answer; stopAgent clears
    // it.
    _ctx.update({.remoteConnected = true});
    syncHealthTimer();
    _hooks.onAgentChanged();
}

void RelayLink::wireAgentEvents(RemoteAccessAgentConfig& config)
{
    QPointer<RelayLink> self(this);
    // Tests the QPointer before it touches _ctx. The handlers below capture a plain this, so each
    // must call live() before it uses a member.
    const auto live = [this, self] { return self && !_ctx.disposed(); };
    config.onRelay = [this, live](const QString& host) {
        if (!live())
            return;
        // Not awaited, so the event goes on at once; with a preference already set the call
        // returns straight away.
        auto selecting = autoSelectRelayIfUnset();
        if (host != _ctx.state().remoteRelayHost)
            _ctx.update({.remoteRelayHost = host});
        // News of a relay in use also ends an earlier unreachable report.
        if (_ctx.state().relayUnreachableHost)
            _ctx.update({.clearRelayUnreachable = true});
    };
    config.onConnected = [this, live] {
        if (live())
            _hooks.onConnected();
    };
    config.onWake = [this, live](const QString&) {
        if (live())
            _hooks.onWake();
    };
    config.onRelayUnreachable = [this, live](const QString& host) {
        // The same host reported again changes nothing, so repeated failures don't cause repeated
        // state updates.
        if (live() && _ctx.state().relayUnreachableHost != host)
            _ctx.update({.relayUnreachableHost = host});
    };
    config.onRelayReachable = [this, live] {
        if (live() && _ctx.state().relayUnreachableHost)
            _ctx.update({.clearRelayUnreachable = true});
    };
    config.onP2pSignal = [this, live](const QVariantMap& signal) {
        if (live())
            _hooks.onP2pSignal(signal);
    };
}

QCoro::Task<void> RelayLink::stopAgent()
{
    QPointer<RelayLink> self(this);
    _agentSyncFlag.reset();
    // Moving the agent out empties _agent before the await, so calls made meanwhile see no agent,
    // while the local variable keeps it alive until its stop has finished.
    if (auto agent = std::move(_agent)) {
        auto stopping = agent->stop();
        co_await std::move(stopping);
    }
    if (!self || _ctx.disposed())
        co_return;
    // The timer stays if the slot still wants remote access, so a later tick can start a new
    // agent.
    syncHealthTimer();
    _hooks.onAgentChanged();
    _ctx.update({.remoteConnected = false, .clearRelayUnreachable = true});
}

void RelayLink::notifyIndexChanged()
{
    if (_agent)
        _agent->notifyIndexChanged();
}

bool RelayLink::sendP2pSignal(const QVariantMap& signal)
{
    // False when there is no agent, as well as when the agent itself reports false.
    return _agent && _agent->sendP2pSignal(signal);
}

void RelayLink::dispose()
{
    // The timer goes first, so no later tick can start another agent. The agent is then destroyed
    // directly, without awaiting its stop as stopAgent does.
    _healthTimer.reset();
    _agent.reset();
}

// --- health ----------------------------------------------------------------------

void RelayLink::syncHealthTimer()
{
    const auto& current = _ctx.state();
    // Beside a live agent, the tick is needed while the hooks report others running, and while the
    // slot wants an agent but has none, since reassertAgentAlive is what starts the missing one.
    const bool wanted =
        _agent || _hooks.othersRunning() || (current.running && current.config.remoteEnabled && !_ctx.disposed());
    // A timer that already runs is left alone, so repeated calls don't put off the next tick.
    if (wanted && !_healthTimer)
        _healthTimer = _ctx.timers().periodic(kHealthTickMs, [this] { auto ticking = healthTick(); });
    else if (!wanted && _healthTimer)
        _healthTimer.reset();
}

QCoro::Task<void> RelayLink::healthTick()
{
    QPointer<RelayLink> self(this);
    // One step after another, with the slot tested after the first two, because either may end
    // with the slot gone.
    auto checking = checkFdExhaustion();
    co_await std::move(checking);
    if (!self || _ctx.disposed())
        co_return;
    auto others = _hooks.onHealthTick();
    co_await std::move(others);
    if (!self || _ctx.disposed())
        co_return;
    auto alive = reassertAgentAlive();
    co_await std::move(alive);
}

QCoro::Task<void> RelayLink::checkFdExhaustion()
{
    const auto detection = _ctx.deps().fdExhaustion.takeDetection();
    if (detection && _ctx.deps().restartApp)
        _ctx.deps().restartApp(FdExhaustion::restartReason(*detection));
    // Nothing above suspends; this makes the function a coroutine, so healthTick can await it like
    // the other checks.
    co_return;
}

QCoro::Task<void> RelayLink::reassertAgentAlive()
{
    if (!_agent) {
        if (_ctx.state().running && _ctx.state().config.remoteEnabled) {
            auto syncing = syncAgent();
            co_await std::move(syncing);
        }
        // An agent started just now is not judged until the next tick.
        co_return;
    }
    RemoteAccessAgent* agent = _agent.get();
    // At most one remedy per tick: a stale agent is reconnected, otherwise a dead one is kicked,
    // and only one that looks neither is probed from outside.
    if (agent->looksStale()) {
        auto reconnecting = agent->forceReconnect();
        co_await std::move(reconnecting);
    } else if (agent->looksDead()) {
        agent->kick();
    } else {
        auto probing = probeAddressability(agent);
        co_await std::move(probing);
    }
}

QCoro::Task<void> RelayLink::probeAddressability(RemoteAccessAgent* agent)
{
    // The watch is asked only for a connected agent, so a disconnected one never starts a probe.
    if (!agent->isConnected() || !_addressability->startProbe())
        co_return;
    QPointer<RelayLink> self(this);
    // The agent can be replaced while its answer is awaited, so from here on it is reached through
    // this guarded pointer and not through the argument.
    QPointer<RemoteAccessAgent> probed(agent);
    auto probing = agent->probeAddressable();
    const auto seen = co_await std::move(probing);
    if (!self || _ctx.disposed())
        co_return;
    const RelayHealStep step = _addressability->noteAnswer(seen);
    if (step == RelayHealStep::none)
        co_return;
    const int misses = _addressability->misses();
    // Noted before the step is carried out, so the text names the relay in use when the probe
    // failed. If the agent has gone, the relay is left empty.
    if (_ctx.deps().noteError)
        _ctx.deps().noteError(AddressabilityWatch::noteText(probed ? probed->currentRelay() : QString(),
                                                            _ctx.state().remoteToken(), _ctx.state().deviceKey, misses,
                                                            step),
                              kProbePlace);
    switch (step) {
    case RelayHealStep::reconnect:
        // Only the agent that was probed is reconnected; one that took its place was not the one
        // tested.
        if (probed) {
            auto reconnecting = probed->forceReconnect();
            co_await std::move(reconnecting);
        }
        break;
    case RelayHealStep::restartAgent: {
        // Replaces the whole agent, so its config is built again from the current preferences and
        // state.
        auto restarting = renewAgent();
        co_await std::move(restarting);
        break;
    }
    case RelayHealStep::restartApp: {
        auto restarting = restartApp(AddressabilityWatch::restartReason(misses));
        co_await std::move(restarting);
        break;
    }
    case RelayHealStep::none:
        break;
    }
}

QCoro::Task<void> RelayLink::restartApp(QString reason)
{
    QPointer<RelayLink> self(this);
    // Without a restart callback this is false, and the agent is renewed below just as after a
    // refusal.
    const bool restarted = _ctx.deps().restartApp && _ctx.deps().restartApp(reason);
    // Refused (once per 30 minutes) or failed: a new agent is the next best.
    if (restarted || !self || _ctx.disposed())
        co_return;
    auto agentRestart = renewAgent();
    co_await std::move(agentRestart);
}

} // namespace orbvane
