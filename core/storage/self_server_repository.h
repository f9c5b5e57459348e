#pragma once

#include "core/models/self_server_params.h"
#include "core/models/self_server_wg_params.h"
#include "core/storage/preference_key.h"
#include "core/storage/secret_values.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane {

class Keychain;
class PreferenceStore;

// Server id to value, in the order the ids were first set.
using ServerIdEntries = QList<QPair<QString, QString>>;

// The own-server settings: the two servers' parameters (in the keychain),
// whether each should run and start with the app, this machine's external
// host and server-list entry, the servers marked as the user's own with
// their home-LAN subnets and probe addresses, and which of them carry the
// home-LAN route or internet traffic. Cheap: make one wherever needed.
//
// The subnet and probe lists are stored as "id=value" texts; the helper
// daemon reads the probe list straight from the preference file.
class SelfServerRepository {
public:
    SelfServerRepository(PreferenceStore& preferences, Keychain& keychain);

    // Unreadable records read as the defaults (isComplete() false), which
    // makes the controllers generate new keys.
    QCoro::Task<SelfServerParams> load();
    QCoro::Task<void> save(SelfServerParams params);
    QCoro::Task<SelfServerWgParams> loadWg();
    QCoro::Task<void> saveWg(SelfServerWgParams params);

    bool wanted();
    QCoro::Task<void> setWanted(bool value);
    bool wgWanted();
    QCoro::Task<void> setWgWanted(bool value);
    bool autostart();
    QCoro::Task<void> setAutostart(bool value);
    bool wgAutostart();
    QCoro::Task<void> setWgAutostart(bool value);

    // A null or empty value removes the key.
    std::optional<QString> externalHost();
    QCoro::Task<void> setExternalHost(std::optional<QString> host);
    std::optional<QString> localServerId();
    QCoro::Task<void> setLocalServerId(std::optional<QString> id);
    std::optional<QString> homeRouteServerId();
    QCoro::Task<void> setHomeRouteServerId(std::optional<QString> id);
    // The home-LAN subnet of the tunnel being started.
    QCoro::Task<void> setActiveLan(std::optional<QString> subnet);

    QStringList internetRouteServerIds();
    QCoro::Task<void> setInternetRouteEnabled(QString serverId, bool enabled);

    QStringList myServerIds();
    QCoro::Task<void> markMyServer(QString serverId);
    // Forgets an own server with its subnet, probe, home route and
    // internet-route mark.
    QCoro::Task<void> unmarkMyServer(QString serverId);

    // Malformed entries (no "=", or "=" first) are skipped and vanish at the
    // next write of their list.
    ServerIdEntries lanSubnets();
    ServerIdEntries lanProbes();
    // A null or empty value removes the server's entry. Storing a value for
    // an empty server id or one containing "=" throws ArgumentError.
    QCoro::Task<void> setLanSubnet(QString serverId, std::optional<QString> cidr);
    QCoro::Task<void> setLanProbe(QString serverId, std::optional<QString> probe);

    static ServerIdEntries parseEntries(const QStringList& entries);
    static QStringList formatEntries(const ServerIdEntries& entries);

private:
    QCoro::Task<std::optional<QString>> readSecret(QString key);
    using ListKey = PreferenceKey<QStringList>;
    using TextKey = PreferenceKey<std::optional<QString>>;

    QCoro::Task<void> setEntry(ListKey key, QString serverId, std::optional<QString> value);
    QCoro::Task<void> setTextOrRemove(const TextKey& key, std::optional<QString> value);

    PreferenceStore& _preferences;
    Keychain& _keychain;
    SecretValues _secrets;
};

} // namespace orbvane
