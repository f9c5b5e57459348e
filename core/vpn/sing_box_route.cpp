#include "core/vpn/sing_box_route.h"

#include "core/routing/builtin_ad_domains.h"
#include "core/util/json_qstring.h"
#include "core/util/log_categories.h"
#include "core/vpn/ip_prefix.h"
#include "core/vpn/sing_box_config_builder.h"

#include <QRegularExpression>

namespace orbvane {

namespace {

using json = nlohmann::ordered_json;

json domainRule(const QStringList& domains)
{
    QStringList suffixes;
    for (const auto& domain : domains)
        suffixes.push_back(QLatin1Char('.') + domain);
    json rule;
    rule["domain"] = domains;
    rule["domain_suffix"] = suffixes;
    return rule;
}

json ruleSetDeclaration(const char* tag, const char* path)
{
    json declaration;
    declaration["type"] = "local";
    declaration["tag"] = tag;
    declaration["format"] = "binary";
    declaration["path"] = path;
    return declaration;
}

} // namespace

SingBoxRoute::SingBoxRoute(const SingBoxConfigBuilder& inputs, const ServerList& servers)
    : _inputs(inputs), _servers(servers)
{
}

bool SingBoxRoute::domainOk(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._-]+")));
    return pattern.match(text).hasMatch();
}

std::optional<QString> SingBoxRoute::tagOfServer(const std::optional<QString>& id) const
{
    if (!id)
        return std::nullopt;
    for (const auto& server : _servers)
        if (serverId(server) == *id)
            return outboundTag(server);
    return std::nullopt;
}

QStringList SingBoxRoute::homeLanNetworks() const
{
    QStringList networks;
    for (const auto& raw : _inputs.homeLanCidrs) {
        const auto entry = raw.trimmed();
        if (isIpPrefix(entry))
            networks.push_back(entry);
        else
            qCWarning(lcVpn, "routing: home-LAN entry \"%s\" is not a network; left out", qPrintable(entry));
    }
    return networks;
}

std::optional<QString> SingBoxRoute::russiaOutboundTag() const
{
    if (_inputs.ruDirect)
        return QString::fromLatin1(SingBoxConfigBuilder::kDirectTag);
    return tagOfServer(_inputs.ruServerId);
}

void SingBoxRoute::addForcedTunnelRules(json& rules, const QString& defaultTag) const
{
    QStringList cidrs;
    QStringList domains;
    for (const auto& raw : _inputs.forceTunnel) {
        const auto entry = raw.trimmed();
        if (entry.isEmpty() || entry.startsWith(QLatin1Char('#')))
            continue;
        // One unreadable network makes the engine refuse the whole
        // configuration; a "/" never appears in a host name either.
        if (isIpPrefix(entry))
            cidrs.push_back(entry);
        else if (!entry.contains(QLatin1Char('/')))
            domains.push_back(entry.toLower());
        else
            qCWarning(lcVpn, "routing: forced-tunnel entry \"%s\" is neither a network nor a host name; left out",
                      qPrintable(entry));
    }
    if (!cidrs.isEmpty())
        rules.push_back(json{{"ip_cidr", cidrs}, {"outbound", defaultTag}});
    if (!domains.isEmpty()) {
        auto rule = domainRule(domains);
        rule["outbound"] = defaultTag;
        rules.push_back(rule);
    }
}

void SingBoxRoute::addRussiaRules(json& rules, const QString& tag) const
{
    QStringList domains;
    for (const auto& domain : _inputs.ruDomains)
        if (domainOk(domain))
            domains.push_back(domain);
    auto rule = domainRule(domains);
    QStringList suffixes = rule["domain_suffix"].get<QStringList>();
    if (_inputs.ruWideDomains)
        suffixes << QStringLiteral("ru") << QStringLiteral("su") << QStringLiteral("xn--p1ai");
    if (!domains.isEmpty() || !suffixes.isEmpty()) {
        json domainsRule;
        if (!domains.isEmpty())
            domainsRule["domain"] = domains;
        if (!suffixes.isEmpty())
            domainsRule["domain_suffix"] = suffixes;
        domainsRule["outbound"] = tag;
        rules.push_back(domainsRule);
    }
    rules.push_back(json{{"rule_set", json::array({"geoip-ru"})}, {"outbound", tag}});
}

void SingBoxRoute::addAdBlockRules(json& rules) const
{
    if (_inputs.adBlockMode == AdBlockMode::builtinDomains) {
        QStringList domains;
        for (const auto& domain : builtinAdDomains())
            if (domainOk(domain))
                domains.push_back(domain);
        if (domains.isEmpty())
            return;
        auto rule = domainRule(domains);
        rule["action"] = "reject";
        rules.push_back(rule);
    } else if (_inputs.adBlockMode == AdBlockMode::geosite) {
        rules.push_back(json{{"rule_set", json::array({"geosite-ads"})}, {"action", "reject"}});
    }
}

json SingBoxRoute::build(const QString& defaultTag, const QStringList& altProbeTags) const
{
    json rules = json::array();
    rules.push_back(json{{"action", "sniff"}});
    rules.push_back(json{{"protocol", "dns"}, {"action", "hijack-dns"}});
    for (int i = 0; i < altProbeTags.size(); ++i) {
        const auto inbound = QStringLiteral("probe-alt-in-%1").arg(i);
        rules.push_back(json{{"inbound", json::array({inbound})}, {"outbound", altProbeTags[i]}});
    }
    // The daemon finds this rule by its place right before the LAN bypass.
    if (const auto homeLan = homeLanNetworks(); !homeLan.isEmpty()) {
        const auto homeTag = tagOfServer(_inputs.homeLanServerId).value_or(defaultTag);
        rules.push_back(json{{"ip_cidr", homeLan}, {"outbound", homeTag}});
    }
    rules.push_back(json{{"ip_cidr", json::array({"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "169.254.0.0/16"})},
                         {"outbound", SingBoxConfigBuilder::kDirectTag}});
    // DNS answers IPv4 only; global IPv6 would leak around the tunnel.
    rules.push_back(json{{"ip_cidr", json::array({"2000::/3"})}, {"action", "reject"}});
    addForcedTunnelRules(rules, defaultTag);
    const auto russiaTag = russiaOutboundTag();
    if (russiaTag)
        addRussiaRules(rules, *russiaTag);
    addAdBlockRules(rules);

    json route;
    route["rules"] = rules;
    route["final"] = defaultTag;
    route["auto_detect_interface"] = true;
    json ruleSets = json::array();
    if (russiaTag)
        ruleSets.push_back(ruleSetDeclaration("geoip-ru", kGeoipRuPlaceholder));
    if (_inputs.adBlockMode == AdBlockMode::geosite)
        ruleSets.push_back(ruleSetDeclaration("geosite-ads", kGeositeAdsPlaceholder));
    if (!ruleSets.empty())
        route["rule_set"] = ruleSets;
    return route;
}

} // namespace orbvane
