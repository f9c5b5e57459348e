#pragma once

#include "core/network/fs_relay.h"
#include "core/relay/relay_selection.h"
#include "core/relay/remote_access_agent_config.h"
#include "core/util/task_chain.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orbvane {

class AddressabilityWatch;
class FileServerSlotContext;
class RemoteAccessAgent;
class TimerHandle;

// A slot's link to its relay: the relays the account has and the one the
// slot prefers, the slot's relay agent (started while the server runs with
// remote access on, one change at a time), and the 60 s health tick that
// heals a link the relay lost or a run out of descriptors.
class RelayLink : public QObject {
public:
    // What the link tells the rest of the slot.
    struct Hooks {
        // The agent connected (again).
        std::function<void()> onConnected;
        // Another device asked for a pass.
        std::function<void()> onWake;
        std::function<void(const QVariantMap&)> onP2pSignal;
        // The agent came or went.
        std::function<void()> onAgentChanged;
        // Whether other agents of the slot (its folder shares) run.
        std::function<bool()> othersRunning;
        // The part of each health tick that belongs to the rest of the
        // slot, before this link's own agent is checked.
        std::function<QCoro::Task<void>()> onHealthTick;
    };

    RelayLink(FileServerSlotContext& ctx, Hooks hooks);
    ~RelayLink() override;

    // --- relays ----------------------------------------------------------
    QStringList relayHosts() const;
    QMap<QString, QString> relayRegions() const;
    QMap<QString, qint64> relayWeights() const;
    // The service's default relay.
    QString apiRelay() const;
    QString preferredRelayHost() const;
    // Preferred first when it is one of the relays.
    QStringList relaysPreferredFirst() const;
    // Preferred prepended when it is not one of the relays.
    QStringList relaysWithPreferred() const;
    QCoro::Task<void> setFsRelays(QList<FsRelay> relays);
    QCoro::Task<void> selectRelay(QString host);
    QCoro::Task<QString> detectFastestRelay();
    QCoro::Task<void> autoSelectRelayIfUnset();

    // --- the slot's agent ------------------------------------------------
    const RemoteAccessAgent* agent() const { return _agent.get(); }
    // The sync switch the running agent registered with; none without one.
    std::optional<bool> agentSyncFlag() const { return _agentSyncFlag; }
    // Starts or stops the agent as the state wants it.
    QCoro::Task<void> syncAgent();
    QCoro::Task<void> stopAgent();
    // Stops the agent and, unless the slot went meanwhile, starts it as the
    // state now wants it.
    QCoro::Task<void> renewAgent();
    void notifyIndexChanged();
    bool sendP2pSignal(const QVariantMap& signal);
    std::unique_ptr<RemoteAccessAgent> makeAgent(RemoteAccessAgentConfig config) const;

    // --- health ----------------------------------------------------------
    void syncHealthTimer();
    bool healthTimerRunning() const { return _healthTimer != nullptr; }
    // One 60 s health tick, as the timer runs it.
    QCoro::Task<void> healthTick();
    // Destroys the agent and the timer at once.
    void dispose();

private:
    QCoro::Task<void> syncAgentBody();
    QCoro::Task<void> setPreferredRelay(QString host);
    QCoro::Task<std::vector<RelaySelection::Ping>> pingAllRelays();
    std::optional<QString> pickOptimalFrom(std::vector<RelaySelection::Ping> results) const;
    RemoteAccessAgentConfig agentConfig(QString preferred, QStringList relays);
    void wireAgentEvents(RemoteAccessAgentConfig& config);
    QCoro::Task<void> checkFdExhaustion();
    QCoro::Task<void> reassertAgentAlive();
    QCoro::Task<void> probeAddressability(RemoteAccessAgent* agent);
    QCoro::Task<void> restartApp(QString reason);

    FileServerSlotContext& _ctx;
    Hooks _hooks;
    std::unique_ptr<RelaySelection> _relaySelection;
    std::unique_ptr<RemoteAccessAgent> _agent;
    std::optional<bool> _agentSyncFlag;
    TaskChain _agentChain;
    bool _autoSelecting = false;
    std::unique_ptr<TimerHandle> _healthTimer;
    std::unique_ptr<AddressabilityWatch> _addressability;
};

} // namespace orbvane
