/*
 * Decides which server carries the device's tunnel, and starts, stops, swaps and repairs that
 * tunnel. Every start goes through connect, which checks the owning account, resolves a target,
 * gathers routing state, builds the engine configuration and hands it to the platform channel. An
 * automatic default is resolved by resolveAuto and the pick is kept as lastAutoId. Recovery
 * methods steer the next pick through an avoid set, _groupFailures and _autoAttempt, then call
 * connect again. The methods are coroutines, so notifier state can change at a co_await.
 */
#include "core/vpn/vpn_controller.h"

#include "core/models/app_route_rule.h"
#include "core/network/billing_api_service.h"
#include "core/routing/ad_block_mode_notifier.h"
#include "core/routing/boot_vpn_notifier.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/force_tunnel_notifier.h"
#include "core/routing/home_lan_probes_notifier.h"
#include "core/routing/home_lan_subnets_notifier.h"
#include "core/routing/home_route_server_id_notifier.h"
#include "core/routing/internet_route_server_ids_notifier.h"
#include "core/routing/managed_server_ids_notifier.h"
#include "core/routing/my_server_ids_notifier.h"
#include "core/routing/my_server_targets.h"
#include "core/routing/non_foreign_server_ids_notifier.h"
#include "core/routing/proxy_server_ids_notifier.h"
#include "core/routing/routing_rules_notifier.h"
#include "core/routing/ru_domains_notifier.h"
#include "core/routing/ru_route_target_notifier.h"
#include "core/routing/ru_server_ids_notifier.h"
#include "core/routing/ru_wide_domains_notifier.h"
#include "core/routing/server_groups_notifier.h"
#include "core/routing/split_tunnel_notifier.h"
#include "core/routing/whitelist_server_ids_notifier.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/log_categories.h"
#include "core/vpn/server_config_parser.h"
#include "core/vpn/server_ids.h"
#include "core/vpn/server_liveness_notifier.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/sing_box_config_builder.h"
#include "core/vpn/time_limit.h"
#include "core/vpn/vpn_no_servers_in_scope.h"
#include "core/vpn/vpn_owned_by_other_account.h"
#include "core/vpn/vpn_permission_denied.h"
#include "core/vpn/vpn_platform_channel.h"
#include "core/vpn/vpn_status_notifier.h"
#include "core/vpn/wireguard_conf.h"

namespace orbvane {

namespace {

// importDeviceConfig names the imported server with this text and finds earlier imports by it, so
// a changed name would leave the old entries in the list.
const QString kDeviceServerName = QStringLiteral("Amsterdam Server");
// The home-LAN client apps must reach the LAN through the tunnel.
const QStringList kHomeLanClientApps{QStringLiteral("ru.quillet.wendrix"), QStringLiteral("ru.quillet.halvora")};

// The lower rank wins when servers share an address: WireGuard 0, VLESS 1, Hysteria2 2, TUIC 3,
// Shadowsocks 4, the rest 5. resolveAuto uses it to replace a failed server on the same host and
// to keep one server per address.
int protocolRank(const Server& server)
{
    return std::visit(
        [](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            // The lambda is instantiated for each alternative of the variant, so a newly added
            // kind compiles without a branch here and gets rank 5.
            if constexpr (std::is_same_v<Kind, WireGuardServer>)
                return 0;
            else if constexpr (std::is_same_v<Kind, VlessServer>)
                return 1;
            else if constexpr (std::is_same_v<Kind, Hysteria2Server>)
                return 2;
            else if constexpr (std::is_same_v<Kind, TuicServer>)
                return 3;
            else if constexpr (std::is_same_v<Kind, ShadowsocksServer>)
                return 4;
            else
                return 5;
        },
        server);
}

template <typename Kind>
bool is(const Server& server)
{
    return std::holds_alternative<Kind>(server);
}

// The result points into the list passed in, so that list must outlive it; with a temporary list
// only a null test is allowed. A missing id and an unknown id both give null.
const Server* findServer(const ServerList& servers, const std::optional<QString>& id)
{
    if (!id)
        return nullptr;
    for (const Server& server : servers) {
        if (serverId(server) == *id)
            return &server;
    }
    return nullptr;
}

// reconnectAvoiding tests only whether a group is present, so an empty name passed as a group
// would switch off its failure count.
std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Where the id names no automatic scope, as with a manual choice, foreign is assumed, so
// availableServerCount has a scope to count in.
AutoScope scopeOfDefault(const std::optional<QString>& id)
{
    return autoScopeOfId(id).value_or(AutoScope::foreign);
}

// Reads the account's server number from a managed id. The prefix followed by "12" gives 12;
// followed by "12a" or by nothing it gives nullopt.
std::optional<qint64> managedNumber(const QString& id)
{
    if (!id.startsWith(QLatin1String(kManagedServerIdPrefix)))
        return std::nullopt;
    bool ok = false;
    const qint64 number = id.mid(int(qstrlen(kManagedServerIdPrefix))).toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace

// What connect has settled before the configuration is built. buildStartPayload does not await, so
// these values stay consistent with each other while it runs.
struct VpnController::StartInputs {
    AdBlockMode adBlockMode = AdBlockMode::off;
    QStringList altProbeIds;
    // Stays empty for a manually chosen server, unless the internet route lists two or more
    // candidates and that server is one of them.
    QStringList pool;
    std::optional<QString> target;
    // Tells an empty target that means the direct default from one that means no default is set.
    bool defaultIsDirect = false;
    QStringList forceTunnel;
    bool ruDirect = false;
    QStringList ruDomains;
    std::optional<QString> ruServerId;
    bool ruWideDomains = false;
    // Becomes the builder's server list and is also where the active and home servers are looked
    // up.
    ServerList candidates;
};

// connect copies these into the start request. homeLanSubnet is also stored as a preference and
// decides whether the home-LAN client apps are kept in the tunnel.
struct VpnController::StartPayload {
    QString homeLanSubnet;
    QString config;
    QStringList dnsServers;
    QString engine;
    QString homeLanProbe;
};

// _pinger and _probes are built from _options because the parameter has been moved from by then;
// _options must therefore be declared before them in the class.
VpnController::VpnController(VpnControllerDeps deps, VpnControllerOptions options)
    : _deps(deps), _options(std::move(options)), _pinger(_options.pings), _probes(_options.probes)
{
}

// --- connect and its neighbours ---------------------------------------------

QCoro::Task<void> VpnController::connect(ConnectOptions options)
{
    RoutingRepository& routing = _deps.routing;
    const QString active = routing.getOrCreateClientId();
    const std::optional<QString> owner = routing.getVpnOwnerSlot();
    const std::optional<VpnState> status = _deps.status.state();
    const bool up = VpnStatusNotifier::isUp(status);
    // The guard applies only to a tunnel that is up under another account. When the tunnel is down
    // or the owner slot is empty, connect goes on and takes the slot.
    if (up && owner && *owner != active) {
        const QString line = QStringLiteral("блок connect: tunnelUp=%1(st=%2) owner=%3 active=%4 userInitiated=%5")
                                 .arg(up ? "true" : "false", toString(*status), *owner, active,
                                      options.userInitiated ? "true" : "false");
        // The log task is not awaited, so the guard does not wait for the channel.
        auto logged = _deps.channel.appLog(QStringLiteral("VpnGuard"), line);
        // An automatic reconnect ends quietly here, while a start by the user gets an exception
        // that carries the owner's id.
        if (!options.userInitiated)
            co_return;
        throw VpnOwnedByOtherAccount(*owner);
    }

    // Permission is asked before any state is written: a refusal throws and leaves the owner slot
    // and the manual-stop mark as they were.
    auto preparing = _deps.channel.prepare();
    if (!co_await std::move(preparing))
        throw VpnPermissionDenied();

    // Reverses what disconnect records. Both flags change before the writes are awaited, so code
    // that runs in the meantime already sees them cleared.
    auto ownerStored = routing.setVpnOwnerSlot(active);
    suppressReconnect = false;
    userStoppedThisRun = false;
    auto manualStored = routing.setManualStop(false);
    co_await std::move(ownerStored);
    co_await std::move(manualStored);

    const AdBlockMode adBlockMode = _deps.adBlockMode.state();
    const SplitTunnelConfig split = _deps.splitTunnel.state();
    const QList<AppRouteRule> rules = _deps.routingRules.state();
    ServerList list = servers();
    const std::optional<QString> def = defaultId();
    // An unset default compares unequal here and becomes an empty target below, not direct.
    const bool defaultIsDirect = def == QLatin1String(kDirectServerId);

    std::optional<QString> target;
    // Set only for an automatic choice. Later steps rely on that to decide whether a missing
    // target is an error and whether autoPoolIds and computeAltProbeIds are called.
    std::optional<AutoScope> scope;
    std::optional<QString> group;
    const bool restricted = options.restrictGroup && !options.restrictGroup->isEmpty();
    if (defaultIsDirect) {
        // No tunnel outbound: nothing to choose.
    } else if (isAutoOrGroupServerId(def)) {
        // The caller's group outranks the group or scope of the default, so a recovery can stay
        // inside one group. Groups are searched in the foreign scope, which leaves out members
        // listed as Russian or non-foreign.
        if (restricted) {
            group = options.restrictGroup;
            scope = AutoScope::foreign;
        } else if (isGroupServerId(def)) {
            group = groupOfServerId(def);
            scope = AutoScope::foreign;
        } else {
            scope = autoScopeOfId(def);
        }
        auto resolving = resolveWithinLimit(list, *scope, options.avoid, group);
        target = co_await std::move(resolving);
        // Must follow the resolving, because resolveAuto compares the previous lastAutoId with the
        // avoid set. An empty result is recorded too and so clears the previous pick.
        setLastAuto(target);
    } else {
        target = def;
    }
    // Only an automatic choice can fail here. With no default at all, the start goes on with an
    // empty target.
    if (scope && !target)
        throw VpnNoServersInScope();

    // A failed or late renewal does not stop the start, which then uses the stored configuration.
    if (options.freshConfig && target) {
        try {
            auto reprovisioning = withinLimit(reprovisionNode(*target), _options.reprovisionLimit);
            co_await std::move(reprovisioning);
        } catch (const std::exception& error) {
            qCDebug(lcVpn) << "re-provisioning failed:" << error.what();
        }
    }

    // resolveRuServer writes to this local through a reference, possibly after its own awaits, so
    // the variable has to live until the task is finished.
    bool ruDirect = false;
    auto ruResolving = resolveRuServer(list, ruDirect);
    const std::optional<QString> ruServerId = co_await std::move(ruResolving);

    // Renewing may have replaced the target's entry, and the earlier snapshot would still hold the
    // old configuration.
    if (options.freshConfig)
        list = servers();

    StartInputs inputs;
    inputs.candidates =
        serversForMyServerMode(_deps.homeRouteServerId.state(), defaultId(), _deps.myServerIds.state(), list);
    inputs.target = target;

    QStringList internetIds;
    // Ids outside the candidates are dropped first, so the test for two below counts only servers
    // the builder will know.
    for (const QString& id : _deps.internetRouteServerIds.state()) {
        if (findServer(inputs.candidates, id))
            internetIds.append(id);
    }
    // The internet route takes precedence over the automatic pool, but only with at least two
    // known servers that include the target. With one, it is passed over.
    if (internetIds.size() >= 2 && target && internetIds.contains(*target))
        inputs.pool = internetIds;
    else if (scope && target)
        inputs.pool = autoPoolIds(inputs.candidates, group, target, *scope);

    // The member and the configuration get the same list in the same order, so an index means the
    // same alternative in both. A manual default has no alternatives.
    altProbeIds = scope ? computeAltProbeIds(inputs.candidates, target, group, *scope) : QStringList();

    inputs.adBlockMode = adBlockMode;
    inputs.altProbeIds = altProbeIds;
    inputs.defaultIsDirect = defaultIsDirect;
    inputs.forceTunnel = _deps.forceTunnel.state();
    inputs.ruDirect = ruDirect;
    inputs.ruDomains = _deps.ruDomains.state();
    inputs.ruServerId = ruServerId;
    inputs.ruWideDomains = _deps.ruWideDomains.state();
    const StartPayload payload = buildStartPayload(inputs);

    // Comes after the payload, because the subnet found there decides whether the home-LAN apps
    // are kept in the tunnel.
    const SplitRequest merged = mergeRoutingIntoSplit(split, rules, !payload.homeLanSubnet.isEmpty());

    // Written on every start, even when empty, so a subnet from an earlier tunnel does not linger.
    auto lanStored = _deps.preferences.setValue(prefkeys::kSelfServerActiveLan, payload.homeLanSubnet);
    co_await std::move(lanStored);

    VpnStartRequest request;
    request.config = payload.config;
    request.splitMode = merged.mode;
    request.splitPackages = merged.packages;
    request.dnsServers = payload.dnsServers;
    request.engine = payload.engine;
    request.ownerSlot = active;
    request.homeLanProbe = payload.homeLanProbe;
    auto starting = _deps.channel.startVpn(std::move(request));
    co_await std::move(starting);
}

// Bounds resolveAuto, which waits for the account listing and for pings, by selectionLimit. A
// time-out, an exception and an empty result end alike: firstInScope picks from the list without a
// network call.
QCoro::Task<std::optional<QString>> VpnController::resolveWithinLimit(ServerList servers, AutoScope scope,
                                                                      QSet<QString> avoid, std::optional<QString> group)
{
    std::optional<QString> picked;
    try {
        auto limited = withinLimit(resolveAuto(servers, scope, avoid, group), _options.selectionLimit);
        // withinLimit puts another optional around the answer; value_or folds a time-out into the
        // same nullopt as "no match".
        picked = (co_await std::move(limited)).value_or(std::nullopt);
    } catch (const std::exception& error) {
        qCDebug(lcVpn) << "automatic choice failed:" << error.what();
    }
    if (!picked)
        picked = firstInScope(servers, scope, avoid, group);
    co_return picked;
}

// Finds the server for Russian traffic, or sets ruDirect when there should be none; an empty
// setting counts as direct. An empty result with ruDirect still false means that the group or
// scope had no match. A plain id is returned without a look at the list.
QCoro::Task<std::optional<QString>> VpnController::resolveRuServer(ServerList servers, bool& ruDirect)
{
    const QString ruTarget = _deps.ruRouteTarget.state();
    if (ruTarget.isEmpty() || ruTarget == QLatin1String(kDirectServerId)) {
        ruDirect = true;
        co_return std::nullopt;
    }
    if (isGroupServerId(ruTarget)) {
        auto resolving = resolveAuto(servers, AutoScope::foreign, {}, groupOfServerId(ruTarget));
        co_return co_await std::move(resolving);
    }
    if (const auto scope = autoScopeOfId(ruTarget)) {
        auto resolving = resolveAuto(servers, *scope, {}, std::nullopt);
        co_return co_await std::move(resolving);
    }
    co_return ruTarget;
}

// Builds the configuration from the settled inputs. Home-LAN routing is filled in only when a home
// server is known, is among the candidates and has a subnet; otherwise those parts stay empty.
VpnController::StartPayload VpnController::buildStartPayload(const StartInputs& inputs) const
{
    const Server* activeServer = findServer(inputs.candidates, inputs.target);
    const QStringList myIds = _deps.myServerIds.state();

    std::optional<QString> homeServer = _deps.homeRouteServerId.state();
    // Without an explicit home route, the target doubles as the home server if it is one of the
    // user's own.
    if (!homeServer && inputs.target && myIds.contains(*inputs.target))
        homeServer = inputs.target;

    QStringList homeLanCidrs;
    QString homeLanProbe;
    std::optional<QString> homeLanServerId;
    if (homeServer && findServer(inputs.candidates, homeServer)) {
        QString subnet;
        for (const auto& [id, value] : _deps.homeLanSubnets.state()) {
            if (id == *homeServer)
                subnet = value;
        }
        if (!subnet.isEmpty()) {
            homeLanCidrs = {subnet};
            for (const auto& [id, value] : _deps.homeLanProbes.state()) {
                if (id == *homeServer)
                    homeLanProbe = value;
            }
            // Names the home server only when it differs from the target; otherwise the selected
            // server already leads to the LAN.
            if (homeServer != inputs.target)
                homeLanServerId = homeServer;
        }
    }

    SingBoxConfigBuilder builder;
    builder.servers = inputs.candidates;
    builder.selectedServerId = inputs.target;
    builder.adBlockMode = inputs.adBlockMode;
    builder.ruDirect = inputs.ruDirect;
    builder.ruServerId = inputs.ruServerId;
    builder.ruDomains = inputs.ruDomains;
    builder.ruWideDomains = inputs.ruWideDomains;
    builder.forceTunnel = inputs.forceTunnel;
    // The larger value needs a WireGuard target that is among the candidates. Other kinds, the
    // direct default and an empty target get 1280.
    builder.tunMtu = activeServer && is<WireGuardServer>(*activeServer) ? 1420 : 1280;
    builder.logLevel = QStringLiteral("warn");
    builder.autoPoolIds = inputs.pool;
    builder.altProbeIds = inputs.altProbeIds;
    builder.homeLanCidrs = homeLanCidrs;
    builder.homeLanServerId = homeLanServerId;
    // With a home LAN but no target, the default route is direct as well, so the home server does
    // not become the way out for everything else.
    builder.directDefault = inputs.defaultIsDirect || (!homeLanCidrs.isEmpty() && !inputs.target);

    StartPayload payload;
    payload.homeLanSubnet = homeLanCidrs.value(0);
    payload.config = builder.buildJsonString();
    // In the other ad-block modes the list stays empty.
    if (inputs.adBlockMode == AdBlockMode::adguardDns)
        payload.dnsServers = {QStringLiteral("94.140.14.14"), QStringLiteral("94.140.15.15")};
    payload.engine = QStringLiteral("singbox");
    payload.homeLanProbe = homeLanProbe;
    return payload;
}

// Folds the per-app rules into the split-tunnel settings, since the request has a single package
// list. With a direct rule for b, include {a, b} becomes include {a}, while exclude {a} becomes
// exclude {a, b}.
VpnController::SplitRequest VpnController::mergeRoutingIntoSplit(const SplitTunnelConfig& split,
                                                                 const QList<AppRouteRule>& rules, bool homeLanActive)
{
    // With the home LAN active, these apps win over direct rules and over the user's own
    // exclusions: include mode adds them and exclude mode removes them.
    const QStringList keep = homeLanActive ? kHomeLanClientApps : QStringList();
    // Only "direct" leaves the tunnel. A "block" rule cannot be expressed in
    // the start request, so a blocked app stays inside the tunnel rather
    // than being let out unprotected.
    QStringList bypass;
    for (const AppRouteRule& rule : rules) {
        if (rule.target == RouteTarget::direct && !keep.contains(rule.packageName) &&
            !bypass.contains(rule.packageName))
            bypass.append(rule.packageName);
    }
    QStringList packages;
    const auto addOnce = [&packages](const QString& name) {
        if (!packages.contains(name))
            packages.append(name);
    };
    if (split.enabled && split.mode == SplitTunnelMode::include) {
        for (const QString& name : split.packages) {
            if (!bypass.contains(name))
                addOnce(name);
        }
        for (const QString& name : keep)
            addOnce(name);
        if (packages.isEmpty())
            return {QStringLiteral("none"), {}};
        return {QStringLiteral("include"), packages};
    }
    // An enabled mode other than include is treated as exclude. With splitting off, the user's
    // list is ignored but direct rules still apply.
    if (split.enabled) {
        for (const QString& name : split.packages)
            addOnce(name);
    }
    for (const QString& name : bypass)
        addOnce(name);
    // Direct rules were already filtered above, but the user's own exclusions may still name a
    // home-LAN app.
    packages.removeIf([&keep](const QString& name) { return keep.contains(name); });
    if (packages.isEmpty())
        return {QStringLiteral("none"), {}};
    return {QStringLiteral("exclude"), packages};
}

// The flags change first and both writes finish before stopVpn, so code that reacts to the tunnel
// going down already finds the manual stop recorded.
QCoro::Task<void> VpnController::disconnect()
{
    RoutingRepository& routing = _deps.routing;
    suppressReconnect = true;
    userStoppedThisRun = true;
    auto manualStored = routing.setManualStop(true);
    auto ownerCleared = routing.setVpnOwnerSlot(std::nullopt);
    co_await std::move(manualStored);
    co_await std::move(ownerCleared);
    auto stopping = _deps.channel.stopVpn();
    co_await std::move(stopping);
}

// For restarts, where a failed stop must not keep the following connect from running.
QCoro::Task<void> VpnController::stopIgnoringErrors()
{
    try {
        auto stopping = _deps.channel.stopVpn();
        co_await std::move(stopping);
    } catch (const std::exception& error) {
        qCDebug(lcVpn) << "stop before restart failed:" << error.what();
    }
}

// Restarts with freshConfig, so connect renews the target's configuration first, whereas
// reapplyIfActive uses the stored one. A tunnel that is down stays down.
QCoro::Task<void> VpnController::repairIfActive()
{
    if (!tunnelUp())
        co_return;
    auto stopping = stopIgnoringErrors();
    co_await std::move(stopping);
    ConnectOptions fresh;
    fresh.freshConfig = true;
    auto connecting = connect(std::move(fresh));
    co_await std::move(connecting);
}

QCoro::Task<void> VpnController::reapplyIfActive()
{
    if (!tunnelUp())
        co_return;
    auto stopping = stopIgnoringErrors();
    co_await std::move(stopping);
    auto connecting = connect();
    co_await std::move(connecting);
}

// The restart waits until the new configuration is in the server list, because connect reads it
// from there. If the fetch fails, the running tunnel is left alone.
QCoro::Task<void> VpnController::refreshConfigAfterLogin()
{
    auto fetching = fetchFreshConfig();
    if (!co_await std::move(fetching))
        co_return;
    auto reapplying = reapplyIfActive();
    co_await std::move(reapplying);
}

// Moves an automatic default to another server; a manual or direct default gives false with
// nothing changed. True means that the restart ran, not that the server differs, since resolveAuto
// falls back to avoided servers when no others are left.
QCoro::Task<bool> VpnController::reconnectAvoiding(std::optional<QString> avoidId, std::optional<QString> group,
                                                   QSet<QString> alsoAvoid)
{
    if (!isAutoOrGroupServerId(defaultId()))
        co_return false;
    ++_autoAttempt;
    // A failure is charged to a group only when the search is not already limited to one and the
    // failed server is no proxy. Servers without a group are not counted, so the failure limit in
    // resolveAuto does not shut them out.
    if (!group && avoidId && !_deps.proxyServerIds.state().contains(*avoidId)) {
        const QString avoidGroup = trimmedGroupOf(*avoidId);
        if (!avoidGroup.isEmpty())
            _groupFailures[avoidGroup] += 1;
    }
    auto stopping = stopIgnoringErrors();
    co_await std::move(stopping);
    QSet<QString> avoid = alsoAvoid;
    if (avoidId)
        avoid.insert(*avoidId);
    ConnectOptions automatic;
    automatic.avoid = avoid;
    automatic.restrictGroup = group;
    // Makes connect's owner guard end quietly instead of throwing.
    automatic.userInitiated = false;
    auto connecting = connect(std::move(automatic));
    co_await std::move(connecting);
    co_return true;
}

// Moves on to a server not yet used in this rotation, if possible with another protocol. An
// automatic default stays automatic, while a manual one is replaced by the pick. The result is the
// new id, or nullopt when no move was made.
QCoro::Task<std::optional<QString>> VpnController::rotateToNextForeignServer()
{
    const std::optional<QString> current = activeOutboundId();
    if (current)
        _rotationAvoid.insert(*current);
    // When no server is left, a new round starts that avoids only the current one. With A, B and
    // C, leaving A and then B leads to C; leaving C empties the choice, so A and B are allowed
    // again.
    if (availableServerCount(_rotationAvoid) == 0) {
        _rotationAvoid.clear();
        if (current)
            _rotationAvoid.insert(*current);
    }
    const ServerList list = servers();
    QSet<QString> sameKind;
    // index() is the variant's alternative, so this gathers the servers that share the current
    // protocol, the current one included.
    if (const Server* currentServer = findServer(list, current)) {
        for (const Server& server : list) {
            if (server.index() == currentServer->index())
                sameKind.insert(serverId(server));
        }
    }
    // Changing the protocol is a preference: it is dropped when it would leave no server to move
    // to.
    if (availableServerCount(_rotationAvoid + sameKind) == 0)
        sameKind.clear();
    const QSet<QString> avoidAll = _rotationAvoid + sameKind;

    const std::optional<QString> def = defaultId();
    if (isAutoOrGroupServerId(def)) {
        auto reconnecting = reconnectAvoiding(current, groupOfServerId(def), avoidAll);
        if (co_await std::move(reconnecting))
            co_return activeOutboundId();
        co_return std::nullopt;
    }
    auto resolving = resolveAuto(list, AutoScope::foreign, avoidAll, std::nullopt);
    const std::optional<QString> pick = co_await std::move(resolving);
    // resolveAuto may hand back an avoided server as a last resort, so getting the current one
    // means there is nowhere to go.
    if (!pick || pick == current)
        co_return std::nullopt;
    // Stored before the restart, because connect takes its target from the default.
    auto setting = setDefaultServer(pick);
    co_await std::move(setting);
    notifyManualServerPick();
    auto repairing = repairIfActive();
    co_await std::move(repairing);
    co_return pick;
}

// Steers an automatic default to one server without making the default manual. Refused with false
// are the server already in use, an unknown id and a manual or direct default.
QCoro::Task<bool> VpnController::switchToServer(QString id)
{
    const std::optional<QString> def = defaultId();
    if (activeOutboundId() == id || !findServer(servers(), id) || !isAutoOrGroupServerId(def))
        co_return false;
    auto asked = _deps.channel.getNetworkKey();
    // resolveAuto looks up the server remembered for the current network before it ranks any, so
    // this entry leads the restart to id as long as it passes the filters there.
    if (const std::optional<QString> network = co_await std::move(asked)) {
        auto remembered = _deps.routing.setNetworkTransport(*network, id);
        co_await std::move(remembered);
    }
    setLastAuto(id);
    _autoAttempt = 0;
    // No server is named as failed, so the one being left does not add to its group's failures.
    auto reconnecting = reconnectAvoiding(std::nullopt, groupOfServerId(def));
    co_return co_await std::move(reconnecting);
}

// Clearing _switchedToWhitelist keeps maybeReturnFromWhitelist from replacing the user's choice
// with the automatic default.
void VpnController::notifyManualServerPick()
{
    _switchedToWhitelist = false;
    _rotationAvoid.clear();
}

// Enabling needs a tunnel of this account: another account's tunnel throws, and one that is down
// or has no owner is first started through connect, which fills the owner slot. The boot setting
// is written only afterwards, so a failed start leaves it unchanged. Disabling skips these checks.
QCoro::Task<void> VpnController::setBootVpnEnabled(bool enabled)
{
    if (enabled) {
        auto asked = _deps.channel.getStatus();
        const VpnState status = co_await std::move(asked);
        const std::optional<QString> owner = _deps.routing.getVpnOwnerSlot();
        const QString active = _deps.routing.getOrCreateClientId();
        const bool up = VpnStatusNotifier::isUp(status);
        if (up && owner && *owner != active)
            throw VpnOwnedByOtherAccount(*owner);
        if (!up || !owner) {
            auto connecting = connect();
            co_await std::move(connecting);
        }
    }
    auto setting = _deps.channel.setBootVpn(enabled);
    co_await std::move(setting);
    // The setting has been made by now, so a failed read-back is logged and not passed on.
    try {
        auto refreshing = _deps.bootVpn.refresh();
        co_await std::move(refreshing);
    } catch (const std::exception& error) {
        qCDebug(lcVpn) << "boot VPN not read back:" << error.what();
    }
}

// Renews one managed server in place. An unmanaged id, a server gone from the account or not
// per-device, an empty configuration and an exception while renewing all give false, so callers
// can fall back without handling errors.
QCoro::Task<bool> VpnController::reprovisionNode(QString id)
{
    const std::optional<qint64> number = managedNumber(id);
    if (!number)
        co_return false;
    try {
        auto listing = _deps.billing.getServers();
        const QList<AppServer> entries = co_await std::move(listing);
        const auto entry =
            std::find_if(entries.begin(), entries.end(), [&](const AppServer& server) { return server.id == *number; });
        if (entry == entries.end() || !entry->perDevice)
            co_return false;
        auto provisioning = _deps.billing.provisionDeviceOnNode(_deps.routing.getOrCreateClientId(), *number);
        const QString config = (co_await std::move(provisioning)).trimmed();
        if (config.isEmpty())
            co_return false;
        // The parsed server gets the existing id, so the default and the lists that refer to that
        // id still match it.
        const Server parsed = copyServerWith(parseServerConfig(config, entry->name), id, std::nullopt);
        auto updating = _deps.serverList.update(parsed);
        co_await std::move(updating);
        co_return true;
    } catch (const std::exception& error) {
        qCDebug(lcVpn) << "re-provisioning" << id << "failed:" << error.what();
        co_return false;
    }
}

QCoro::Task<bool> VpnController::reprovisionActiveNode()
{
    const std::optional<QString> active = activeOutboundId();
    if (!active)
        co_return false;
    auto reprovisioning = reprovisionNode(*active);
    co_return co_await std::move(reprovisioning);
}

// Import errors count as failure too, so an unreadable configuration gives false just like a
// failed request.
QCoro::Task<bool> VpnController::fetchFreshConfig()
{
    try {
        auto fetching = _deps.billing.reprovisionDevice(_deps.routing.getOrCreateClientId());
        const QString config = co_await std::move(fetching);
        auto importing = importDeviceConfig(config);
        co_await std::move(importing);
        co_return true;
    } catch (const std::exception& error) {
        qCDebug(lcVpn) << "device configuration not fetched:" << error.what();
        co_return false;
    }
}

// The new server is added, and made the default if needed, before older imports are removed, so
// the default does not point at a removed entry. Older imports are recognised by name. A default
// that points to some other server is left alone.
QCoro::Task<void> VpnController::importDeviceConfig(QString configText)
{
    const WireGuardServer imported = parseWireGuardConf(configText, kDeviceServerName);
    QStringList olderIds;
    for (const Server& server : servers()) {
        if (serverName(server) == kDeviceServerName && serverId(server) != imported.id)
            olderIds.append(serverId(server));
    }
    auto adding = _deps.serverList.add(imported);
    co_await std::move(adding);
    auto managed = _deps.managedServerIds.add(imported.id);
    co_await std::move(managed);
    const std::optional<QString> def = defaultId();
    if (!def || olderIds.contains(*def)) {
        auto setting = setDefaultServer(imported.id);
        co_await std::move(setting);
    }
    for (const QString& older : olderIds) {
        auto unmanaged = _deps.managedServerIds.remove(older);
        co_await std::move(unmanaged);
        auto removing = _deps.serverList.remove(older);
        co_await std::move(removing);
    }
}

// --- recovery through the probes ---------------------------------------------

QCoro::Task<bool> VpnController::foreignReachable()
{
    // Targets are tried one after another and the first that opens ends the loop, so the longest
    // wait comes when none is reachable.
    for (const ProbeSettings::Target& target : _probes.settings().foreignTargets) {
        auto reaching = _probes.reach(target.first, target.second);
        if (co_await std::move(reaching))
            co_return true;
    }
    co_return false;
}

// True when no foreign target opens but the domestic one does. If neither does, the platform's
// network key decides: with a network the mode is assumed, without one the device counts as
// offline.
QCoro::Task<bool> VpnController::isWhitelistMode()
{
    auto foreign = foreignReachable();
    if (co_await std::move(foreign))
        co_return false;
    const ProbeSettings::Target& domestic = _probes.settings().domesticTarget;
    auto reaching = _probes.reach(domestic.first, domestic.second);
    if (co_await std::move(reaching))
        co_return true;
    auto asked = _deps.channel.getNetworkKey();
    co_return (co_await std::move(asked)).has_value();
}

// Replaces an automatic default with a whitelisted server while isWhitelistMode holds. The checks
// on local state come first, so the probes run only when the current server leaves room for a
// switch.
QCoro::Task<bool> VpnController::maybeSwitchToWhitelist()
{
    if (!isAutoOrGroupServerId(defaultId()))
        co_return false;
    const ServerList list = servers();
    const QSet<QString> whitelist = _deps.whitelistServerIds.state();
    const Server* activeServer = findServer(list, activeOutboundId());
    if (activeServer && (is<Hysteria2Server>(*activeServer) || whitelist.contains(serverId(*activeServer))))
        co_return false;
    auto checking = isWhitelistMode();
    if (!co_await std::move(checking))
        co_return false;
    ServerList candidates;
    for (const Server& server : list) {
        if (whitelist.contains(serverId(server)) && inAutoScope(server, AutoScope::foreign, std::nullopt))
            candidates.append(server);
    }
    ServerList hysteria;
    for (const Server& server : candidates) {
        if (is<Hysteria2Server>(server))
            hysteria.append(server);
    }
    // Hysteria2 servers displace the other kinds as soon as there is one; otherwise all
    // whitelisted servers in scope stay in the running.
    if (!hysteria.isEmpty())
        candidates = hysteria;
    if (candidates.isEmpty())
        co_return false;
    QMap<QString, qint64> weights;
    // Weights are optional: if the listing fails, the map stays empty and a server is still
    // chosen.
    try {
        auto listing = _deps.billing.getServers();
        for (const AppServer& entry : co_await std::move(listing)) {
            if (entry.kind == QLatin1String("config") || entry.kind == QLatin1String("config_ru"))
                weights.insert(QStringLiteral("managed-%1").arg(entry.id), entry.weight);
        }
    } catch (const std::exception& error) {
        qCDebug(lcVpn) << "whitelist weights not read:" << error.what();
    }
    auto picking = _pinger.pickPingWeightedServerId(candidates, weights);
    // The list was checked for being empty above, so first() is valid when the pinger names no
    // server.
    const QString pick = (co_await std::move(picking)).value_or(serverId(candidates.first()));
    auto setting = setDefaultServer(pick);
    co_await std::move(setting);
    // Set before connect, so maybeReturnFromWhitelist can still undo the switch if the start
    // throws.
    _switchedToWhitelist = true;
    auto connecting = connect();
    co_await std::move(connecting);
    co_return true;
}

// Acts only on a default set by maybeSwitchToWhitelist. The flag falls before the restart, so a
// second call during connect does not repeat the return.
QCoro::Task<bool> VpnController::maybeReturnFromWhitelist()
{
    if (!_switchedToWhitelist)
        co_return false;
    auto foreign = foreignReachable();
    if (!co_await std::move(foreign))
        co_return false;
    _switchedToWhitelist = false;
    auto setting = setDefaultServer(QString::fromLatin1(kAutoForeignServerId));
    co_await std::move(setting);
    auto connecting = connect();
    co_await std::move(connecting);
    co_return true;
}

// Escalates by steps. The first call for server A sets the streak to 1 and renews its
// configuration; a second call with A still active makes it 2 and, under an automatic default,
// marks A and reconnects without it. A switch to the whitelist comes before either.
QCoro::Task<bool> VpnController::repairConnection()
{
    auto switching = maybeSwitchToWhitelist();
    if (co_await std::move(switching))
        co_return true;
    const std::optional<QString> id = activeOutboundId();
    const bool automatic = isAutoOrGroupServerId(defaultId());
    if (!id || id != _repairId) {
        _repairId = id;
        _repairStreak = 1;
    } else {
        ++_repairStreak;
    }
    // The count is cleared before the move, so the next server starts afresh. If the failed server
    // has a group, the search stays inside it.
    if (automatic && id && _repairStreak > 1) {
        _repairId.reset();
        _repairStreak = 0;
        auto marking = _deps.serverLiveness.mark(*id, true);
        co_await std::move(marking);
        auto reconnecting = reconnectAvoiding(id, nonEmpty(trimmedGroupOf(*id)));
        co_return co_await std::move(reconnecting);
    }
    // With the tunnel stopped, the account requests below do not travel through the connection
    // under repair. wasUp remembers whether there is one to bring back.
    const bool wasUp = tunnelUp();
    if (wasUp) {
        auto stopping = stopIgnoringErrors();
        co_await std::move(stopping);
    }
    auto reprovisioning = reprovisionActiveNode();
    // The active server is renewed first, since it keeps its id; the device configuration, which
    // brings a new entry, is fetched only when that fails.
    if (!co_await std::move(reprovisioning)) {
        auto fetching = fetchFreshConfig();
        if (!co_await std::move(fetching)) {
            // Nothing could be renewed, so a tunnel that was up is started again, but the answer
            // stays false.
            if (wasUp) {
                auto connecting = connect();
                co_await std::move(connecting);
            }
            co_return false;
        }
    }
    auto connecting = connect();
    co_await std::move(connecting);
    co_return true;
}

// --- server selection ----------------------------------------------------------

bool VpnController::inAutoScope(const Server& server, AutoScope scope, const std::optional<QString>& group) const
{
    const QString& id = serverId(server);
    // The user's own servers are outside every automatic scope, so an automatic pick cannot land
    // on one.
    if (_deps.myServerIds.state().contains(id))
        return false;
    const bool ru = _deps.ruServerIds.state().contains(id);
    const bool nonForeign = _deps.nonForeignServerIds.state().contains(id);
    bool inScope = false;
    // A server listed only as Russian belongs to russia and all, but not to foreign. One listed as
    // non-foreign is left out of both foreign and all.
    switch (scope) {
    case AutoScope::russia:
        inScope = ru;
        break;
    case AutoScope::foreign:
        inScope = !ru && !nonForeign;
        break;
    case AutoScope::all:
        inScope = !nonForeign;
        break;
    }
    // A group only narrows the scope, and an empty name sets no limit.
    if (inScope && group && !group->isEmpty())
        return _deps.serverGroups.state().value(id) == *group;
    return inScope;
}

// inAutoScope lets these servers through, so callers that must not pick them have to test for them
// separately.
bool VpnController::isLegacyWg(const Server& server)
{
    return is<WireGuardServer>(server) && !serverId(server).startsWith(QLatin1String(kManagedServerIdPrefix));
}

// Takes the first match in list order without pings or liveness, so it can answer at once when
// resolveAuto fails or runs out of time. It does not relax the avoid set, so the result may be
// empty.
std::optional<QString> VpnController::firstInScope(const ServerList& servers, AutoScope scope,
                                                   const QSet<QString>& avoid,
                                                   const std::optional<QString>& group) const
{
    const QSet<QString> whitelist = _deps.whitelistServerIds.state();
    for (const Server& server : servers) {
        const QString& id = serverId(server);
        if (inAutoScope(server, scope, group) && !avoid.contains(id) && !isLegacyWg(server) && !whitelist.contains(id))
            return id;
    }
    return std::nullopt;
}

// Applies the filter of firstInScope within the default's scope and group. Dead servers count too,
// so a result above zero does not promise a live one.
int VpnController::availableServerCount(const QSet<QString>& avoid) const
{
    const std::optional<QString> def = defaultId();
    const AutoScope scope = scopeOfDefault(def);
    const std::optional<QString> group = groupOfServerId(def);
    const QSet<QString> whitelist = _deps.whitelistServerIds.state();
    int count = 0;
    for (const Server& server : servers()) {
        const QString& id = serverId(server);
        if (inAutoScope(server, scope, group) && !avoid.contains(id) && !isLegacyWg(server) && !whitelist.contains(id))
            ++count;
    }
    return count;
}

// Gives the weights of the account's usable servers and collects their ids. liveIds belongs to the
// caller and must outlive the task. It is filled only after the listing has arrived, so a failed
// request throws with the set untouched.
QCoro::Task<QMap<QString, qint64>> VpnController::liveWeights(QSet<QString>* liveIds)
{
    auto listing = _deps.billing.getServers();
    const QList<AppServer> entries = co_await std::move(listing);
    QMap<QString, qint64> weights;
    for (const AppServer& entry : entries) {
        if (entry.kind == QLatin1String("config") || entry.kind == QLatin1String("config_ru") || entry.perDevice) {
            // The text has to agree with kManagedServerIdPrefix; otherwise resolveAuto would drop
            // managed servers as missing from the account.
            const QString id = QStringLiteral("managed-%1").arg(entry.id);
            liveIds->insert(id);
            weights.insert(id, entry.weight);
        }
    }
    co_return weights;
}

// Narrows the list in steps and lets the pinger choose from what is left. When the account,
// exclusion and liveness filters leave nothing, they are relaxed in turn, so exclude is a
// preference and not a guarantee. A server remembered for the network, or one on the failed
// server's host, is returned without a ping.
QCoro::Task<std::optional<QString>> VpnController::resolveAuto(ServerList servers, AutoScope scope,
                                                               QSet<QString> exclude, std::optional<QString> group)
{
    ServerList scoped;
    for (const Server& server : servers) {
        if (inAutoScope(server, scope, group))
            scoped.append(server);
    }

    ServerList candidates = scoped;
    QMap<QString, qint64> weights;
    try {
        QSet<QString> liveIds;
        auto weighing = liveWeights(&liveIds);
        weights = co_await std::move(weighing);
        // Only managed ids are compared with the account's listing; other servers stay. When the
        // listing fails, this step is skipped and the whole scope remains.
        candidates.removeIf([&liveIds](const Server& server) {
            const QString& id = serverId(server);
            return id.startsWith(QLatin1String(kManagedServerIdPrefix)) && !liveIds.contains(id);
        });
    } catch (const std::exception& error) {
        qCDebug(lcVpn) << "account server list not read:" << error.what();
    }

    const QSet<QString> dead(_deps.serverLiveness.state().begin(), _deps.serverLiveness.state().end());
    const auto excludedOrDead = [&](const Server& server) {
        return exclude.contains(serverId(server)) || dead.contains(serverId(server));
    };
    candidates.removeIf(excludedOrDead);
    // First relaxation: managed servers absent from the listing come back, while excluded and dead
    // ones stay out.
    if (candidates.isEmpty()) {
        for (const Server& server : servers) {
            if (inAutoScope(server, scope, group) && !excludedOrDead(server))
                candidates.append(server);
        }
    }
    // Second relaxation: an excluded or dead server is preferred to having none.
    if (candidates.isEmpty())
        candidates = scoped;
    if (candidates.isEmpty())
        co_return std::nullopt;

    const QSet<QString> whitelist = _deps.whitelistServerIds.state();
    ServerList usable;
    for (const Server& server : candidates) {
        if (!isLegacyWg(server) && !whitelist.contains(serverId(server)))
            usable.append(server);
    }

    if (!usable.isEmpty()) {
        auto asked = _deps.channel.getNetworkKey();
        if (const std::optional<QString> network = co_await std::move(asked)) {
            const std::optional<QString> remembered = _deps.routing.getNetworkTransport(*network);
            // The remembered server wins over proxy rules and weights, but only if it passed the
            // filters above.
            if (findServer(usable, remembered))
                co_return remembered;
        }
    }

    const QSet<QString> proxySet = _deps.proxyServerIds.state();
    ServerList nonProxies;
    ServerList proxies;
    for (const Server& server : usable)
        (proxySet.contains(serverId(server)) ? proxies : nonProxies).append(server);

    ServerList pool;
    // Without a group limit, whole groups can drop out. After two failures counted by
    // reconnectAvoiding, 2 < 2 is false and the group's servers are skipped.
    if (scope == AutoScope::foreign && !(group && !group->isEmpty())) {
        for (const Server& server : nonProxies) {
            if (_groupFailures.value(trimmedGroupOf(serverId(server)), 0) < 2)
                pool.append(server);
        }
        // With no group left, proxies come next, then the non-proxies again. Clearing the counts
        // lets the dropped groups back in at the next choice.
        if (pool.isEmpty()) {
            if (!proxies.isEmpty()) {
                _groupFailures.clear();
                pool = proxies;
            } else if (!nonProxies.isEmpty()) {
                _groupFailures.clear();
                pool = nonProxies;
            } else {
                pool = usable;
            }
        }
    } else {
        int deadNonProxies = 0;
        // Counted over the full list, because dead servers have normally been removed from the
        // candidates by now.
        for (const Server& server : servers) {
            const QString& id = serverId(server);
            if (inAutoScope(server, scope, group) && !proxySet.contains(id) && dead.contains(id))
                ++deadNonProxies;
        }
        // Proxies take over on every third attempt or once two non-proxies are dead. Counting from
        // 0, attempts 2, 5 and 8 leave the remainder 2.
        if (!proxies.isEmpty() && (_autoAttempt % 3 == 2 || deadNonProxies >= 2))
            pool = proxies;
        else
            pool = nonProxies.isEmpty() ? usable : nonProxies;
    }

    // When the previous pick is being avoided, an entry at the same address goes first, chosen by
    // protocol. lastAutoId still holds that pick, since connect updates it only after this method
    // returns.
    if (lastAutoId && exclude.contains(*lastAutoId)) {
        if (const Server* failed = findServer(this->servers(), lastAutoId)) {
            ServerList sameHost;
            for (const Server& server : pool) {
                if (serverAddress(server) == serverAddress(*failed))
                    sameHost.append(server);
            }
            // A stable sort keeps the pool's order among servers of equal rank.
            std::stable_sort(sameHost.begin(), sameHost.end(),
                             [](const Server& a, const Server& b) { return protocolRank(a) < protocolRank(b); });
            if (!sameHost.isEmpty())
                co_return serverId(sameHost.first());
        }
    }

    // One server per address: the best protocol there, with the highest
    // weight seen at that address.
    QStringList addresses;
    QMap<QString, Server> kept;
    QMap<QString, qint64> addressWeights;
    for (const Server& server : pool) {
        const QString& address = serverAddress(server);
        // A server without a weight counts as 1, which covers all of them when the listing failed.
        const qint64 weight = weights.value(serverId(server), 1);
        if (!kept.contains(address)) {
            addresses.append(address);
            kept.insert(address, server);
            addressWeights.insert(address, weight);
            continue;
        }
        // Rank and weight are settled separately: WireGuard with weight 3 and VLESS with weight 5
        // at one address leave the WireGuard server with weight 5.
        if (protocolRank(server) < protocolRank(kept[address]))
            kept[address] = server;
        addressWeights[address] = std::max(addressWeights[address], weight);
    }
    ServerList finalists;
    QMap<QString, qint64> finalistWeights;
    // Goes through the address list because the map is sorted by key and would lose the pool's
    // order.
    for (const QString& address : addresses) {
        finalists.append(kept[address]);
        finalistWeights.insert(serverId(kept[address]), addressWeights[address]);
    }
    auto picking = _pinger.pickPingWeightedServerId(finalists, finalistWeights);
    std::optional<QString> picked = co_await std::move(picking);
    if (!picked) {
        auto fastest = _pinger.pickFastestServerId(finalists);
        picked = co_await std::move(fastest);
    }
    co_return picked;
}

// Builds the pool for the configuration, with the active server first. WireGuard and whitelisted
// servers stay out even when active, so the pool may lack the active id.
QStringList VpnController::autoPoolIds(const ServerList& candidates, const std::optional<QString>& group,
                                       const std::optional<QString>& activeId, AutoScope scope) const
{
    const QSet<QString> whitelist = _deps.whitelistServerIds.state();
    const QSet<QString> proxies = _deps.proxyServerIds.state();
    QStringList pool;
    if (const Server* activeServer = findServer(candidates, activeId)) {
        if (!is<WireGuardServer>(*activeServer) && !whitelist.contains(*activeId))
            pool.append(*activeId);
    }
    // An active proxy is not mixed with non-proxies, so the pool ends here.
    if (activeId && proxies.contains(*activeId))
        return pool;
    for (const Server& server : candidates) {
        const QString& id = serverId(server);
        if (!is<WireGuardServer>(server) && !pool.contains(id) && !whitelist.contains(id) && !proxies.contains(id) &&
            inAutoScope(server, scope, group))
            pool.append(id);
    }
    return pool;
}

// Takes the first eligible non-proxy WireGuard, VLESS and Hysteria2 server and then the first
// proxy, up to kMaxAltProbes. The order matters, as the later kinds lose their place when the
// limit is reached.
QStringList VpnController::computeAltProbeIds(const ServerList& candidates, const std::optional<QString>& activeId,
                                              const std::optional<QString>& group, AutoScope scope) const
{
    if (!activeId)
        return {};
    const QSet<QString> whitelist = _deps.whitelistServerIds.state();
    const QSet<QString> proxies = _deps.proxyServerIds.state();
    const auto eligible = [&](const Server& server) {
        const QString& id = serverId(server);
        return id != *activeId && inAutoScope(server, scope, group) && !whitelist.contains(id) && !isLegacyWg(server);
    };
    const auto first = [&](const std::function<bool(const Server&)>& wanted) -> std::optional<QString> {
        for (const Server& server : candidates) {
            if (eligible(server) && wanted(server))
                return serverId(server);
        }
        return std::nullopt;
    };
    // The tag only carries a type into the lambda, so no server has to be constructed to name its
    // kind.
    const auto nonProxyOf = [&](auto kindTag) {
        return [&proxies](const Server& server) {
            using Kind = typename decltype(kindTag)::type;
            return is<Kind>(server) && !proxies.contains(serverId(server));
        };
    };
    const std::optional<QString> picks[] = {
        first(nonProxyOf(std::type_identity<WireGuardServer>())),
        first(nonProxyOf(std::type_identity<VlessServer>())),
        first(nonProxyOf(std::type_identity<Hysteria2Server>())),
        first([&proxies](const Server& server) { return proxies.contains(serverId(server)); }),
    };
    QStringList ids;
    for (const auto& pick : picks) {
        if (pick && !ids.contains(*pick) && ids.size() < SingBoxConfigBuilder::kMaxAltProbes)
            ids.append(*pick);
    }
    return ids;
}

// The member changes at once and the stored copy is written without waiting, so activeOutboundId
// reports a new id right after the call. An empty id is stored as none.
void VpnController::setLastAuto(std::optional<QString> id)
{
    lastAutoId = id;
    const std::optional<QString> stored = id && !id->isEmpty() ? id : std::nullopt;
    auto storing = _deps.routing.setLastAutoResolvedId(stored);
}

// A manual default is its own answer; direct or no default gives nullopt. For an automatic one the
// member comes first, and the stored id serves while the member is empty, as after a restart of
// the program.
std::optional<QString> VpnController::activeOutboundId() const
{
    const std::optional<QString> def = defaultId();
    if (!def || *def == QLatin1String(kDirectServerId))
        return std::nullopt;
    if (!isAutoOrGroupServerId(def))
        return def;
    if (lastAutoId)
        return lastAutoId;
    return _deps.routing.getLastAutoResolvedId();
}

// Clears the counts that push resolveAuto toward proxies and away from failing groups. The
// rotation set and the repair streak are kept.
void VpnController::resetAutoAttempt()
{
    _autoAttempt = 0;
    _groupFailures.clear();
}

// --- helpers ---------------------------------------------------------------------

bool VpnController::tunnelUp() const
{
    return VpnStatusNotifier::isUp(_deps.status.state());
}

// Trimming keeps stray blanks from splitting one group's failures into two counts. A server
// without a group gives an empty string.
QString VpnController::trimmedGroupOf(const QString& id) const
{
    return _deps.serverGroups.state().value(id).trimmed();
}

// Returned by value, so a caller's copy does not follow later changes and must be read again after
// an await that may update the list.
ServerList VpnController::servers() const
{
    return _deps.serverList.state();
}

std::optional<QString> VpnController::defaultId() const
{
    return _deps.defaultServerId.state();
}

QCoro::Task<void> VpnController::setDefaultServer(std::optional<QString> id)
{
    auto setting = _deps.defaultServerId.set(std::move(id));
    co_await std::move(setting);
}

} // namespace orbvane
