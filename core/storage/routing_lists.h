#pragma once

#include "core/routing/ad_block_mode.h"
#include "core/routing/split_tunnel_config.h"
#include "core/storage/preference_key.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane {

class Clock;
class PreferenceStore;

// What the tunnel routes where: server classes, groups, liveness,
// per-network memory, default server, switches, forced tunnel and split
// tunnelling. All keys are global.
class RoutingLists {
public:
    RoutingLists(PreferenceStore& preferences, Clock& clock);
    RoutingLists(const RoutingLists&) = delete;
    RoutingLists& operator=(const RoutingLists&) = delete;

    // Server-id lists with set semantics: stored order, no duplicates; every
    // add or remove writes the whole list, changed or not.
    QStringList getManagedServerIds();
    QStringList getRuServerIds();
    QStringList getNonForeignServerIds();
    QStringList getProxyServerIds();
    QStringList getWhitelistServerIds();
    QCoro::Task<void> addManagedServerId(QString id);
    QCoro::Task<void> addRuServerId(QString id);
    QCoro::Task<void> addNonForeignServerId(QString id);
    QCoro::Task<void> addProxyServerId(QString id);
    QCoro::Task<void> addWhitelistServerId(QString id);
    QCoro::Task<void> removeManagedServerId(QString id);
    QCoro::Task<void> removeRuServerId(QString id);
    QCoro::Task<void> removeNonForeignServerId(QString id);
    QCoro::Task<void> removeProxyServerId(QString id);
    QCoro::Task<void> removeWhitelistServerId(QString id);

    QMap<QString, QString> getServerGroups();
    // A blank name removes the server's group.
    QCoro::Task<void> setServerGroup(QString serverId, QString name);

    // Servers marked dead within the last 30 minutes, in stored order.
    QStringList getDeadServerIds();
    // Marks (or clears) a server and drops marks older than an hour.
    QCoro::Task<void> setServerDead(QString serverId, bool dead);

    // The server remembered for a network within the last 30 days.
    std::optional<QString> getNetworkTransport(const QString& networkKey);
    QCoro::Task<void> setNetworkTransport(QString networkKey, QString serverId);

    // "__auto__" of older versions reads as "__auto_foreign__".
    std::optional<QString> getDefaultServerId();
    QCoro::Task<void> setDefaultServerId(std::optional<QString> id);
    std::optional<QString> getLastAutoResolvedId();
    QCoro::Task<void> setLastAutoResolvedId(std::optional<QString> id);
    bool getKillSwitch();
    QCoro::Task<void> setKillSwitch(bool value);
    AdBlockMode getAdBlockMode();
    QCoro::Task<void> setAdBlockMode(AdBlockMode mode);

    // The account server's list, or the built-in one while that is absent
    // or empty.
    QStringList getForceTunnel();
    QCoro::Task<void> setForceTunnelServer(QStringList entries);

    // Throws FormatError for a stored text that cannot be read.
    SplitTunnelConfig getSplitTunnel();
    QCoro::Task<void> setSplitTunnel(SplitTunnelConfig config);

private:
    using ListKey = PreferenceKey<QStringList>;

    QStringList idSet(const ListKey& key);
    QCoro::Task<void> changeIdSet(const ListKey& key, const QString& id, bool present);
    QCoro::Task<void> moveBetweenLists(const ListKey& into, const ListKey& outOf, const QString& entry, bool normalise);

    PreferenceStore& _preferences;
    Clock& _clock;
};

} // namespace orbvane
