#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orbvane {

class DefaultServerNotifier;
class RuRouteTargetNotifier;
class ServerLivenessNotifier;
class VpnController;

// What a routing pick does to the app, one call per step, so the order of
// the steps can be watched: the routing notifiers and VPN controller in the
// app (AppPickSteps), a recording stand-in in tests.
class RoutingPickSteps {
public:
    virtual ~RoutingPickSteps() = default;

    // Clears a server's dead mark.
    virtual QCoro::Task<void> markAlive(QString serverId) = 0;
    virtual QCoro::Task<void> storeDefaultServer(std::optional<QString> id) = 0;
    virtual QCoro::Task<void> storeRuTarget(QString id) = 0;
    virtual void notifyManualServerPick() = 0;
    virtual QCoro::Task<void> repairIfActive() = 0;
    virtual QCoro::Task<void> reapplyIfActive() = 0;
};

// The steps over the app's routing notifiers and VPN controller.
class AppPickSteps : public RoutingPickSteps {
public:
    AppPickSteps(ServerLivenessNotifier& serverLiveness, DefaultServerNotifier& defaultServerId,
                 RuRouteTargetNotifier& ruRouteTarget, VpnController& vpn)
        : _serverLiveness(serverLiveness), _defaultServerId(defaultServerId), _ruRouteTarget(ruRouteTarget), _vpn(vpn)
    {
    }

    QCoro::Task<void> markAlive(QString serverId) override;
    QCoro::Task<void> storeDefaultServer(std::optional<QString> id) override;
    QCoro::Task<void> storeRuTarget(QString id) override;
    void notifyManualServerPick() override;
    QCoro::Task<void> repairIfActive() override;
    QCoro::Task<void> reapplyIfActive() override;

private:
    ServerLivenessNotifier& _serverLiveness;
    DefaultServerNotifier& _defaultServerId;
    RuRouteTargetNotifier& _ruRouteTarget;
    VpnController& _vpn;
};

// The main picker's change: a real server id loses its dead mark, the id
// becomes the default server, the automatic rotation forgets what it
// avoided, and a running tunnel is rebuilt. Failures pass on.
QCoro::Task<void> applyDefaultServerPick(RoutingPickSteps& steps, std::optional<QString> id);
// The Russian picker's change: the same dead mark, the id becomes the RU
// route target (none stores "__direct__"), and a running tunnel is
// re-applied. Failures pass on.
QCoro::Task<void> applyRuTargetPick(RoutingPickSteps& steps, std::optional<QString> id);

} // namespace orbvane
