#pragma once

#include "core/models/server.h"
#include "core/selfserver/own_server_controller.h"
#include "core/selfserver/self_server_vpn.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace orbvane {

class DefaultServerNotifier;
class HomeLanProbesNotifier;
class HomeLanSubnetsNotifier;
class HomeRouteServerIdNotifier;
class InternetRouteServerIdsNotifier;
class MyServerIdsNotifier;
class ServersNotifier;

// The server list, the routing state and the VPN the routing actions
// change; everything but `vpn` outlives the controller.
struct SelfServerRoutingDeps {
    ServersNotifier& servers;
    DefaultServerNotifier& defaultServer;
    MyServerIdsNotifier& myServerIds;
    HomeLanSubnetsNotifier& homeLanSubnets;
    HomeLanProbesNotifier& homeLanProbes;
    HomeRouteServerIdNotifier& homeRouteServerId;
    InternetRouteServerIdsNotifier& internetRouteServerIds;
    std::shared_ptr<SelfServerVpn> vpn;
};

// This computer's own VLESS+Reality server (an Xray process the helper
// runs) and the client side of every own server: adding them from links,
// connecting through them for the home LAN only or for the internet too,
// and forgetting them.
//
// Server operations report failures through the state (only stop() passes
// the helper's error on); routing actions pass on the link parser's and
// the VPN controller's errors, and AppError for a refused home-LAN subnet
// or probe. Lives on the event loop for the whole run.
class SelfServerController : public OwnServerController<SelfServerParams> {
public:
    // The one decoy host the server may borrow a TLS identity from.
    static QStringList allowedDecoyHosts();
    // The default server when the last internet route goes.
    static constexpr const char* kAutoForeign = "__auto_foreign__";

    SelfServerController(SelfServerDeps deps, SelfServerRoutingDeps routing);

    // --- the server -------------------------------------------------------------
    QCoro::Task<bool> regenerateKeys() override;
    // The share link, or none without complete keys or an external host.
    std::optional<QString> currentLink() const;
    QString serverName() const;

    // --- routing through own servers --------------------------------------------
    // The server id; the entry with the same address, port and credential
    // is replaced. Throws FormatError for text that is no server.
    QCoro::Task<QString> addFromLink(QString link, std::optional<QString> name = std::nullopt);
    // This computer's entry, added or replaced, connected as the default
    // server. Throws AppError "link is not ready" without a link.
    QCoro::Task<QString> connectToThisServer();
    QCoro::Task<void> connectToSaved(QString serverId);
    QCoro::Task<void> setInternetViaServer(QString serverId, bool enabled);
    // Only a private IPv4 CIDR (10/8, 172.16/12, 192.168/16) or a blank
    // (removes) is taken; anything else throws AppError.
    QCoro::Task<void> setLanSubnet(QString serverId, QString text);
    // Only "IPv4:port" or a blank (removes); anything else throws AppError.
    QCoro::Task<void> setLanProbe(QString serverId, QString text);
    QCoro::Task<void> clearHomeRoute();
    QCoro::Task<void> forget(QString serverId);
    QCoro::Task<void> renameServer(QString serverId, QString name);

protected:
    QCoro::Task<SelfServerParams> loadParams() override;
    SelfServerParams normalized(SelfServerParams params) const override;
    QCoro::Task<void> saveParams(SelfServerParams params) override;
    bool isComplete(const SelfServerParams& params) const override;
    QCoro::Task<void> startOnHelper(SelfServerParams params) override;
    QCoro::Task<void> stopOnHelper() override;
    QCoro::Task<QString> helperStatus() override;
    QCoro::Task<QMap<QString, QString>> helperKeyPair() override;
    bool wantedStored() override;
    QCoro::Task<void> storeWanted(bool wanted) override;
    bool autostartStored() override;
    QCoro::Task<void> storeAutostart(bool on) override;
    QString mappingProtocol() const override;
    QString mappingDescription() const override;
    bool probesOnRefresh() const override { return true; }

private:
    QCoro::Task<void> connectTo(QString serverId);
    QCoro::Task<void> dropHomeRouteIf(QString serverId);
    static QString credentialOf(const Server& server);

    SelfServerRoutingDeps _routing;
};

} // namespace orbvane
