#pragma once

#include "core/models/server.h"
#include "core/routing/split_tunnel_config.h"
#include "core/vpn/auto_scope.h"
#include "core/vpn/probe_settings.h"
#include "core/vpn/server_pinger.h"
#include "core/vpn/tunnel_probes.h"
#include "core/vpn/vpn_controller_deps.h"

#include <QCoroTask>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace orbvane {

struct AppRouteRule;

struct VpnControllerOptions {
    // An automatic choice at connect waits this long, then takes the first
    // usable server.
    std::chrono::milliseconds selectionLimit{6000};
    // A fresh per-device configuration at connect waits this long.
    std::chrono::milliseconds reprovisionLimit{8000};
    ServerPinger::Options pings;
    ProbeSettings probes;
};

// The one object that turns the routing settings into a running tunnel: it
// chooses the server (fixed, none, or automatic in a scope or group), builds
// the engine configuration and the start request, asks the runner to start
// it and records which account slot owns it; and it offers the recovery
// operations (repair, reconnect avoiding a server, rotation, switching to a
// probed alternative, whitelist mode).
//
// Runs on the event loop and holds no timers: callers start every
// operation. Operations are not guarded against each other; the callers
// keep them apart.
class VpnController {
public:
    struct ConnectOptions {
        // Servers the automatic choice must not pick.
        QSet<QString> avoid;
        // Fetch the target's per-device configuration first.
        bool freshConfig = false;
        // Limits an automatic or group choice to one group.
        std::optional<QString> restrictGroup;
        // False makes an owner conflict a silent no-op.
        bool userInitiated = true;
    };
    // The split-tunnel request the runner gets.
    struct SplitRequest {
        QString mode;
        QStringList packages;
        friend bool operator==(const SplitRequest&, const SplitRequest&) = default;
    };

    VpnController(VpnControllerDeps deps, VpnControllerOptions options = {});

    // Throws VpnOwnedByOtherAccount, VpnPermissionDenied, VpnHelperMissing,
    // VpnNoServersInScope; the runner's errors pass on.
    QCoro::Task<void> connect(ConnectOptions options);
    QCoro::Task<void> connect() { return connect(ConnectOptions{}); }
    QCoro::Task<void> disconnect();
    QCoro::Task<void> repairIfActive();
    QCoro::Task<void> reapplyIfActive();
    QCoro::Task<bool> reconnectAvoiding(std::optional<QString> avoidId, std::optional<QString> group,
                                        QSet<QString> alsoAvoid = {});
    // The id of the server now used, or none.
    QCoro::Task<std::optional<QString>> rotateToNextForeignServer();
    QCoro::Task<bool> switchToServer(QString id);
    void notifyManualServerPick();
    QCoro::Task<void> refreshConfigAfterLogin();
    QCoro::Task<void> setBootVpnEnabled(bool enabled);
    // Replaces a "managed-<n>" server with a fresh per-device configuration.
    QCoro::Task<bool> reprovisionNode(QString id);
    // Adds the account's WireGuard configuration as "Amsterdam Server" and
    // drops older copies.
    QCoro::Task<void> importDeviceConfig(QString configText);

    // --- recovery through the probes ---------------------------------------
    QCoro::Task<bool> maybeSwitchToWhitelist();
    QCoro::Task<bool> maybeReturnFromWhitelist();
    QCoro::Task<bool> isWhitelistMode();
    QCoro::Task<bool> foreignReachable();
    QCoro::Task<bool> repairConnection();
    TunnelProbes& probes() { return _probes; }

    // --- server selection ----------------------------------------------------
    QCoro::Task<std::optional<QString>> resolveAuto(ServerList servers, AutoScope scope, QSet<QString> exclude = {},
                                                    std::optional<QString> group = std::nullopt);
    std::optional<QString> firstInScope(const ServerList& servers, AutoScope scope, const QSet<QString>& avoid,
                                        const std::optional<QString>& group) const;
    bool inAutoScope(const Server& server, AutoScope scope, const std::optional<QString>& group) const;
    int availableServerCount(const QSet<QString>& avoid) const;
    static bool isLegacyWg(const Server& server);
    QStringList autoPoolIds(const ServerList& candidates, const std::optional<QString>& group,
                            const std::optional<QString>& activeId, AutoScope scope) const;
    QStringList computeAltProbeIds(const ServerList& candidates, const std::optional<QString>& activeId,
                                   const std::optional<QString>& group, AutoScope scope) const;
    void setLastAuto(std::optional<QString> id);
    std::optional<QString> activeOutboundId() const;
    void resetAutoAttempt();
    ServerPinger& pinger() { return _pinger; }

    // Which apps the runner keeps out of (or alone in) the tunnel: the
    // split settings with the per-app "direct" rules. A "block" rule never
    // takes an app out of the tunnel.
    static SplitRequest mergeRoutingIntoSplit(const SplitTunnelConfig& split, const QList<AppRouteRule>& rules,
                                              bool homeLanActive);

    // --- state the screens read ----------------------------------------------
    // True until the first connect and after every disconnect.
    bool suppressReconnect = true;
    bool userStoppedThisRun = false;
    // The alternatives the running configuration exposes for probing.
    QStringList altProbeIds;
    std::optional<QString> lastAutoId;
    int autoAttempt() const { return _autoAttempt; }
    void setAutoAttempt(int attempt) { _autoAttempt = attempt; }
    const QMap<QString, int>& groupFailures() const { return _groupFailures; }
    bool switchedToWhitelist() const { return _switchedToWhitelist; }

private:
    struct StartPayload;
    struct StartInputs;

    StartPayload buildStartPayload(const StartInputs& inputs) const;
    QCoro::Task<std::optional<QString>> resolveWithinLimit(ServerList servers, AutoScope scope, QSet<QString> avoid,
                                                           std::optional<QString> group);
    QCoro::Task<std::optional<QString>> resolveRuServer(ServerList servers, bool& ruDirect);
    QCoro::Task<QMap<QString, qint64>> liveWeights(QSet<QString>* liveIds);
    QCoro::Task<bool> reprovisionActiveNode();
    QCoro::Task<bool> fetchFreshConfig();
    QCoro::Task<void> stopIgnoringErrors();
    QCoro::Task<void> setDefaultServer(std::optional<QString> id);
    bool tunnelUp() const;
    QString trimmedGroupOf(const QString& id) const;
    ServerList servers() const;
    std::optional<QString> defaultId() const;

    VpnControllerDeps _deps;
    VpnControllerOptions _options;
    ServerPinger _pinger;
    TunnelProbes _probes;
    int _autoAttempt = 0;
    QMap<QString, int> _groupFailures;
    QSet<QString> _rotationAvoid;
    std::optional<QString> _repairId;
    int _repairStreak = 0;
    bool _switchedToWhitelist = false;
};

} // namespace orbvane
