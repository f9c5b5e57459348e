/*
 * Assembles the whole sing-box configuration from the builder's settings. Repeated servers are
 * dropped first, then the default tag is settled, since DNS, the probe list and the route all
 * refer to it. With two or more pool members that default becomes an automatic group instead of a
 * single server. Tags tie the sections together, so each tag named in one place must be defined in
 * another.
 */
#include "core/vpn/sing_box_config_builder.h"

#include "core/util/json_qstring.h"
#include "core/vpn/outbounds/hysteria2_outbound.h"
#include "core/vpn/outbounds/shadowsocks_outbound.h"
#include "core/vpn/outbounds/trojan_outbound.h"
#include "core/vpn/outbounds/tuic_outbound.h"
#include "core/vpn/outbounds/vless_outbound.h"
#include "core/vpn/outbounds/vmess_outbound.h"
#include "core/vpn/outbounds/wireguard_endpoint.h"
#include "core/vpn/sing_box_route.h"

#include <QSet>

namespace orbvane {

namespace {

using json = nlohmann::ordered_json;

// The first server with a tag wins. sing-box refuses a configuration in which two outbounds share
// a tag.
ServerList withoutRepeatedIds(const ServerList& servers)
{
    ServerList unique;
    QSet<QString> seen;
    for (const auto& server : servers) {
        const auto tag = outboundTag(server);
        if (seen.contains(tag))
            continue;
        seen.insert(tag);
        unique.push_back(server);
    }
    return unique;
}

// The result points into the given list, so it is valid only while that list lives and stays
// unchanged.
const Server* serverWithId(const ServerList& servers, const std::optional<QString>& id)
{
    if (!id)
        return nullptr;
    for (const auto& server : servers)
        if (serverId(server) == *id)
            return &server;
    return nullptr;
}

// Every server of one kind, in list order, through `make`.
template <typename Kind, typename Make>
void appendOfKind(json& list, const ServerList& servers, Make make)
{
    for (const auto& server : servers)
        if (const auto* kind = std::get_if<Kind>(&server))
            list.push_back(make(*kind));
}

// Servers come out grouped by kind, not in list order. WireGuard is absent because buildJson()
// writes it as an endpoint, and the direct outbound is there even for an empty list.
json outbounds(const ServerList& servers)
{
    json list = json::array();
    appendOfKind<VlessServer>(list, servers, vlessOutbound);
    appendOfKind<ShadowsocksServer>(list, servers, shadowsocksOutbound);
    appendOfKind<TrojanServer>(list, servers, trojanOutbound);
    appendOfKind<VmessServer>(list, servers, vmessOutbound);
    appendOfKind<Hysteria2Server>(list, servers, hysteria2Outbound);
    appendOfKind<TuicServer>(list, servers, tuicOutbound);
    list.push_back(json{{"type", "direct"}, {"tag", SingBoxConfigBuilder::kDirectTag}});
    return list;
}

json dnsSection(AdBlockMode mode, const QString& defaultTag)
{
    QList<std::pair<QString, QString>> resolvers; // tag, address
    if (mode == AdBlockMode::adguardDns)
        resolvers = {{QStringLiteral("dns-0"), QStringLiteral("94.140.14.14")},
                     {QStringLiteral("dns-1"), QStringLiteral("94.140.15.15")}};
    else
        resolvers = {{QStringLiteral("dns-remote"), QStringLiteral("1.1.1.1")}};
    json servers = json::array();
    for (const auto& [tag, address] : resolvers) {
        json server;
        server["type"] = "udp";
        server["tag"] = tag;
        server["server"] = address;
        // Lookups follow the same path as default traffic. With a direct default the key is left
        // out, as the resolver is then dialled directly anyway.
        if (defaultTag != QLatin1String(SingBoxConfigBuilder::kDirectTag))
            server["detour"] = defaultTag;
        servers.push_back(server);
    }
    json dns;
    dns["servers"] = servers;
    // Lookups go to the first resolver unless a rule says otherwise; in the AdGuard mode that is
    // dns-0, with dns-1 defined beside it.
    dns["final"] = resolvers.first().first;
    dns["strategy"] = "ipv4_only";
    return dns;
}

json tunInbound(int mtu)
{
    json tun;
    tun["type"] = "tun";
    tun["tag"] = "tun-in";
    tun["address"] = json::array({"172.19.0.1/30"});
    tun["mtu"] = mtu;
    tun["auto_route"] = true;
    tun["strict_route"] = false;
    tun["stack"] = "gvisor";
    return tun;
}

json socksInbound(const QString& tag, int port)
{
    json socks;
    socks["type"] = "socks";
    socks["tag"] = tag;
    // Loopback only, so other devices on the network cannot use the proxy.
    socks["listen"] = "127.0.0.1";
    socks["listen_port"] = port;
    return socks;
}

} // namespace

json SingBoxConfigBuilder::buildJson() const
{
    const auto list = withoutRepeatedIds(servers);

    QString defaultTag = QString::fromLatin1(kDirectTag);
    // An unknown or missing selection falls back to the first server, and an empty list leaves the
    // direct tag in place.
    if (!directDefault) {
        if (const auto* selected = serverWithId(list, selectedServerId))
            defaultTag = outboundTag(*selected);
        else if (!list.isEmpty())
            defaultTag = outboundTag(list.first());
    }

    auto outboundList = outbounds(list);
    json endpoints = json::array();
    for (const auto& server : list)
        if (const auto* wg = std::get_if<WireGuardServer>(&server))
            endpoints.push_back(wireGuardEndpoint(*wg, tunMtu));

    // The pool's members: the current default first, then list order.
    QStringList poolTags;
    if (!autoPoolIds.isEmpty()) {
        QStringList others;
        for (const auto& server : list) {
            // WireGuard servers never join the pool, even when their ids are listed.
            if (std::holds_alternative<WireGuardServer>(server) || !autoPoolIds.contains(serverId(server)))
                continue;
            const auto tag = outboundTag(server);
            // For a list A, B, C with all three in the pool and B as the default, the result is B,
            // A, C.
            if (tag == defaultTag)
                poolTags.push_front(tag);
            else
                others.push_back(tag);
        }
        poolTags += others;
    }
    // A group of one would have nothing to choose between, so a smaller pool keeps the single
    // default. The group itself is added below under the same condition; the two must stay in
    // step, or the default would name an undefined tag.
    if (poolTags.size() >= 2)
        defaultTag = QString::fromLatin1(kAutoSelectTag);

    QStringList altTags;
    // Unknown ids, repeats and the default are skipped without using up a place under the limit.
    // The comparison is with the final default, so when the group is in use, its members may still
    // be probed one by one.
    for (const auto& id : altProbeIds) {
        if (altTags.size() >= kMaxAltProbes)
            break;
        const auto* server = serverWithId(list, id);
        if (!server)
            continue;
        const auto tag = outboundTag(*server);
        if (tag != defaultTag && !altTags.contains(tag))
            altTags.push_back(tag);
    }

    if (poolTags.size() >= 2) {
        json group;
        group["type"] = "urltest";
        group["tag"] = kAutoSelectTag;
        group["outbounds"] = poolTags;
        group["url"] = kUrlTestUrl;
        group["interval"] = "20s";
        group["tolerance"] = 100;
        group["idle_timeout"] = "10m";
        outboundList.push_back(group);
    }

    json inbounds = json::array({tunInbound(tunMtu), socksInbound(QStringLiteral("probe-in"), kProbePort)});
    // Each alternative gets its own port: the first kProbePort + 1, the second kProbePort + 2.
    // Position i in altTags links port, inbound name and server, so the route must receive the
    // list in this same order.
    for (int i = 0; i < altTags.size(); ++i)
        inbounds.push_back(socksInbound(QStringLiteral("probe-alt-in-%1").arg(i), kProbePort + 1 + i));

    json config;
    config["log"] = json{{"level", logLevel}, {"timestamp", true}};
    config["dns"] = dnsSection(adBlockMode, defaultTag);
    config["inbounds"] = inbounds;
    config["outbounds"] = outboundList;
    if (!endpoints.empty())
        config["endpoints"] = endpoints;
    // The route gets the list without repeats, the one the outbounds were made from, so both work
    // from the same servers.
    config["route"] = SingBoxRoute(*this, list).build(defaultTag, altTags);
    return config;
}

QString SingBoxConfigBuilder::buildJsonString() const
{
    return QString::fromStdString(buildJson().dump(2));
}

} // namespace orbvane
