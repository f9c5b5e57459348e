// The client side of own servers: SelfServerController's routing actions.
#include "core/routing/default_server_notifier.h"
#include "core/routing/home_lan_probes_notifier.h"
#include "core/routing/home_lan_subnets_notifier.h"
#include "core/routing/home_route_server_id_notifier.h"
#include "core/routing/internet_route_server_ids_notifier.h"
#include "core/routing/my_server_ids_notifier.h"
#include "core/selfserver/home_lan.h"
#include "core/selfserver/self_server_controller.h"
#include "core/selfserver/self_server_wg_config.h"
#include "core/storage/self_server_repository.h"
#include "core/util/app_error.h"
#include "core/util/log_categories.h"
#include "core/vpn/server_config_parser.h"
#include "core/vpn/servers_notifier.h"

#include <QUrl>
#include <QUrlQuery>

namespace orbvane {
namespace {

std::optional<QString> lanFromLink(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty()) {
        const QUrlQuery query(url);
        if (query.hasQueryItem(QStringLiteral("lan")))
            return query.queryItemValue(QStringLiteral("lan"), QUrl::FullyDecoded);
    }
    return lanSubnetFromWgConf(link);
}

// Returns a copy, so the result stays valid when the list changes during a later wait.
std::optional<Server> serverWithId(const ServerList& servers, const QString& id)
{
    for (const Server& server : servers)
        if (serverId(server) == id)
            return server;
    return std::nullopt;
}

} // namespace

// The secret that tells two entries at the same address and port apart; addFromLink() compares it
// and does nothing else with it. The last branch takes every kind not named above, so a new server
// kind without a password member fails to compile until it gets its own branch.
QString SelfServerController::credentialOf(const Server& server)
{
    return std::visit(
        [](const auto& kind) -> QString {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, WireGuardServer>)
                return kind.privateKey;
            else if constexpr (std::is_same_v<Kind, VlessServer> || std::is_same_v<Kind, VmessServer>)
                return kind.uuid;
            else if constexpr (std::is_same_v<Kind, TuicServer>)
                return kind.uuid + QLatin1Char(':') + kind.password;
            else
                return kind.password;
        },
        server);
}

QCoro::Task<QString> SelfServerController::addFromLink(QString link, std::optional<QString> name)
{
    const QString text = link.trimmed();
    // Parsed before anything is stored, so a text that is no server throws with the list
    // unchanged.
    Server parsed = parseServerConfig(text, name);
    std::optional<QString> existingId;
    for (const Server& server : _routing.servers.state()) {
        // The name is not compared: importing the same server under a new name replaces the entry.
        // The first match wins.
        if (serverAddress(server) == serverAddress(parsed) && serverPort(server) == serverPort(parsed) &&
            credentialOf(server) == credentialOf(parsed)) {
            existingId = serverId(server);
            break;
        }
    }
    if (existingId) {
        // The new entry takes over the old id. Subnet, probe and route settings are stored by id,
        // so they stay attached to the server.
        parsed = copyServerWith(parsed, existingId, std::nullopt);
        auto updating = _routing.servers.update(parsed);
        co_await std::move(updating);
    } else {
        auto adding = _routing.servers.add(parsed);
        co_await std::move(adding);
    }
    // Read after the branch above, because a replaced entry has changed its id by then.
    const QString id = serverId(parsed);
    auto marking = repository().markMyServer(id);
    co_await std::move(marking);
    const auto lan = lanFromLink(text);
    if (lan && !lan->trimmed().isEmpty()) {
        // Someone else wrote the link: a subnet that is not a private LAN
        // would route foreign traffic through their server.
        if (isHomeLanCidr(lan->trimmed())) {
            auto storing = repository().setLanSubnet(id, lan->trimmed());
            co_await std::move(storing);
            _routing.homeLanSubnets.reload();
        } else {
            qCWarning(lcRouting, "ignored a home LAN that is no private IPv4 network");
        }
    }
    _routing.myServerIds.reload();
    co_return id;
}

QCoro::Task<QString> SelfServerController::connectToThisServer()
{
    // currentLink() reads the state, which holds the stored parameters only after build().
    auto building = build();
    co_await std::move(building);
    const auto link = currentLink();
    if (!link)
        throw AppError(QStringLiteral("link is not ready"));
    // Going through the link and its parser gives this computer the same entry another device
    // would import.
    Server parsed = parseServerConfig(*link, serverName());
    const auto localId = repository().localServerId();
    // The stored id counts only while the list still holds that server; after its removal a new
    // entry is added and its id stored instead.
    if (localId && serverWithId(_routing.servers.state(), *localId)) {
        parsed = copyServerWith(parsed, localId, std::nullopt);
        auto updating = _routing.servers.update(parsed);
        co_await std::move(updating);
    } else {
        auto adding = _routing.servers.add(parsed);
        co_await std::move(adding);
        auto storing = repository().setLocalServerId(serverId(parsed));
        co_await std::move(storing);
    }
    const QString id = serverId(parsed);
    auto marking = repository().markMyServer(id);
    co_await std::move(marking);
    // The server is about to become the default for all traffic, so it gives up the role of
    // home-LAN-only route.
    auto dropping = dropHomeRouteIf(id);
    co_await std::move(dropping);
    _routing.myServerIds.reload();
    auto connecting = connectTo(id);
    co_await std::move(connecting);
    co_return id;
}

// Clears the home route if it is this server and leaves another server's route alone. With no
// route stored the empty optional differs from any id, so the method returns early. The id is
// taken by value because a coroutine may outlive its caller's arguments.
QCoro::Task<void> SelfServerController::dropHomeRouteIf(QString serverId)
{
    if (repository().homeRouteServerId() != serverId)
        co_return;
    auto removing = repository().setHomeRouteServerId(std::nullopt);
    co_await std::move(removing);
    _routing.homeRouteServerId.reload();
}

QCoro::Task<void> SelfServerController::connectTo(QString serverId)
{
    // connect() takes no server, so the default has to be set first. If connect() fails, its error
    // passes to the caller and the default stays changed.
    auto setting = _routing.defaultServer.set(serverId);
    co_await std::move(setting);
    _routing.vpn->notifyManualServerPick();
    auto connecting = _routing.vpn->connect();
    co_await std::move(connecting);
}

// Connects in the mode stored for this server. One listed as an internet route becomes the default
// server; any other becomes the home route, and the default server is left untouched.
QCoro::Task<void> SelfServerController::connectToSaved(QString serverId)
{
    if (repository().internetRouteServerIds().contains(serverId)) {
        auto dropping = dropHomeRouteIf(serverId);
        co_await std::move(dropping);
        auto connecting = connectTo(serverId);
        co_await std::move(connecting);
        co_return;
    }
    if (repository().homeRouteServerId() != serverId) {
        auto storing = repository().setHomeRouteServerId(serverId);
        co_await std::move(storing);
        _routing.homeRouteServerId.reload();
    }
    _routing.vpn->notifyManualServerPick();
    auto connecting = _routing.vpn->connect();
    co_await std::move(connecting);
}

// Moves a server between its two roles and then brings the VPN in line. The steps run in a fixed
// order: the stored flag, the home route, the default server, the connection. Each step reads what
// the earlier ones stored.
QCoro::Task<void> SelfServerController::setInternetViaServer(QString serverId, bool enabled)
{
    auto marking = repository().setInternetRouteEnabled(serverId, enabled);
    co_await std::move(marking);
    _routing.internetRouteServerIds.reload();
    const bool isHomeRoute = repository().homeRouteServerId() == serverId;
    // Enabling takes the home route away from this server. Disabling makes it the home route, in
    // place of any other, so the home LAN stays reachable through it. In the two remaining cases
    // the route is already right.
    if (enabled && isHomeRoute) {
        auto removing = repository().setHomeRouteServerId(std::nullopt);
        co_await std::move(removing);
        _routing.homeRouteServerId.reload();
    } else if (!enabled && !isHomeRoute) {
        auto storing = repository().setHomeRouteServerId(serverId);
        co_await std::move(storing);
        _routing.homeRouteServerId.reload();
    }
    const std::optional<QString> currentDefault = _routing.defaultServer.state();
    std::optional<QString> nextDefault = currentDefault;
    // With A and B as internet routes and A the default, disabling A makes B the default;
    // disabling B as well leaves kAutoForeign. Disabling a server that is not the default changes
    // nothing here.
    if (enabled) {
        nextDefault = serverId;
    } else if (currentDefault == serverId) {
        const QStringList remaining = repository().internetRouteServerIds();
        nextDefault = remaining.isEmpty() ? QString::fromLatin1(kAutoForeign) : remaining.first();
    }
    if (nextDefault != currentDefault) {
        auto setting = _routing.defaultServer.set(nextDefault);
        co_await std::move(setting);
        _routing.vpn->notifyManualServerPick();
    }
    // A live connection is asked to connect again so that it takes up the new routes. With the VPN
    // down, enabling starts it, while disabling only leaves the changed settings stored.
    if (_routing.vpn->connectedOrConnecting()) {
        auto applying = _routing.vpn->connect();
        co_await std::move(applying);
    } else if (enabled) {
        auto connecting = connectTo(serverId);
        co_await std::move(connecting);
    }
}

QCoro::Task<void> SelfServerController::setLanSubnet(QString serverId, QString text)
{
    const QString subnet = text.trimmed();
    // Checked before anything is written, so a refused text keeps the old subnet. As this is a
    // coroutine, the AppError reaches the caller when the task is awaited. A blank skips the check
    // and is stored as an empty text, which removes the subnet.
    if (!subnet.isEmpty() && !isHomeLanCidr(subnet))
        throw AppError(QStringLiteral("a home LAN is a private IPv4 network such as 192.168.1.0/24"));
    auto storing = repository().setLanSubnet(serverId, subnet);
    co_await std::move(storing);
    _routing.homeLanSubnets.reload();
}

QCoro::Task<void> SelfServerController::setLanProbe(QString serverId, QString text)
{
    const QString probe = text.trimmed();
    // Follows setLanSubnet(): trimmed first, a blank removes, and a refusal leaves the stored
    // probe as it was.
    if (!probe.isEmpty() && !isLanProbeTarget(probe))
        throw AppError(QStringLiteral("a home LAN probe is an IPv4 address and a port such as 192.168.1.10:80"));
    auto storing = repository().setLanProbe(serverId, probe);
    co_await std::move(storing);
    _routing.homeLanProbes.reload();
}

// Changes the stored route and its notifier without calling the VPN, so a running connection is
// not asked to reconnect here.
QCoro::Task<void> SelfServerController::clearHomeRoute()
{
    if (!repository().homeRouteServerId())
        co_return;
    auto removing = repository().setHomeRouteServerId(std::nullopt);
    co_await std::move(removing);
    _routing.homeRouteServerId.reload();
}

QCoro::Task<void> SelfServerController::forget(QString serverId)
{
    auto unmarking = repository().unmarkMyServer(serverId);
    co_await std::move(unmarking);
    auto removing = _routing.servers.remove(serverId);
    co_await std::move(removing);
    // Without this, the stored id would go on naming an entry that is gone.
    if (repository().localServerId() == serverId) {
        auto clearing = repository().setLocalServerId(std::nullopt);
        co_await std::move(clearing);
    }
    // All five are reloaded whatever roles the server had, after the storage changes above have
    // finished.
    _routing.myServerIds.reload();
    _routing.homeLanSubnets.reload();
    _routing.homeLanProbes.reload();
    _routing.homeRouteServerId.reload();
    _routing.internetRouteServerIds.reload();
}

QCoro::Task<void> SelfServerController::renameServer(QString serverId, QString name)
{
    const QString trimmed = name.trimmed();
    // A blank name or an unknown id ends the call quietly, with nothing changed.
    if (trimmed.isEmpty())
        co_return;
    const auto server = serverWithId(_routing.servers.state(), serverId);
    if (!server)
        co_return;
    auto updating = _routing.servers.update(copyServerWith(*server, std::nullopt, trimmed));
    co_await std::move(updating);
    // Other servers are done here. For this computer's own entry the name is also a server
    // parameter, which the share link carries.
    if (repository().localServerId() != serverId)
        co_return;
    // The parameters must be loaded before they are saved again, or the save could replace the
    // stored ones with unloaded values.
    auto building = build();
    co_await std::move(building);
    State next = current();
    next.params.name = trimmed;
    auto saving = saveParams(next.params);
    co_await std::move(saving);
    // Published after the save, so the state shows a name that is already stored. No restart is
    // needed, because the Xray configuration does not contain the name.
    update(next);
}

} // namespace orbvane
