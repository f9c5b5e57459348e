#include "core/routing/builtin_ad_domains.h"
#include "core/util/json_qstring.h"
#include "core/vpn/sing_box_config_builder.h"
#include "core/vpn/sing_box_route.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace orbvane;
using json = nlohmann::ordered_json;

namespace {

const char* const kSniff = R"({"action":"sniff"})";
const char* const kHijack = R"({"protocol":"dns","action":"hijack-dns"})";
const char* const kLanBypass =
    R"({"ip_cidr":["10.0.0.0/8","172.16.0.0/12","192.168.0.0/16","169.254.0.0/16"],"outbound":"direct"})";
const char* const kIpv6Reject = R"({"ip_cidr":["2000::/3"],"action":"reject"})";

SingBoxConfigBuilder withTwoServers()
{
    ShadowsocksServer a;
    a.id = "a", a.address = "a.example.com", a.port = 1, a.method = "m", a.password = "p";
    ShadowsocksServer ru = a;
    ru.id = "ru";
    SingBoxConfigBuilder b;
    b.servers = {a, ru};
    b.selectedServerId = "a";
    return b;
}

std::vector<std::string> rulesOf(const SingBoxConfigBuilder& b)
{
    std::vector<std::string> rules;
    const auto config = b.buildJson();
    for (const auto& rule : config["route"]["rules"])
        rules.push_back(rule.dump());
    return rules;
}

} // namespace

// --- fixed rules and the home LAN -------------------------------------------

TEST(SingBoxRoute, BareRouteHasTheFourFixedRules)
{
    const auto b = withTwoServers();
    const auto route = b.buildJson()["route"];
    EXPECT_EQ(rulesOf(b), (std::vector<std::string>{kSniff, kHijack, kLanBypass, kIpv6Reject}));
    EXPECT_EQ(route["final"], "srv-a");
    EXPECT_EQ(route["auto_detect_interface"], true);
    EXPECT_FALSE(route.contains("rule_set"));
}

TEST(SingBoxRoute, HomeLanRuleStandsRightBeforeTheBypass)
{
    const struct {
        const char* what;
        std::optional<QString> homeServer;
        const char* outbound;
    } cases[] = {
        {"home server in the list", QString("ru"), "srv-ru"},
        {"no home server: default tag", std::nullopt, "srv-a"},
        {"unknown home server: default tag", QString("gone"), "srv-a"},
    };
    for (const auto& c : cases) {
        auto b = withTwoServers();
        b.homeLanCidrs = {"192.168.1.0/24"};
        b.homeLanServerId = c.homeServer;
        b.altProbeIds = {"ru"};
        const auto rules = rulesOf(b);
        ASSERT_EQ(rules.size(), 6u) << c.what;
        EXPECT_EQ(rules[3], std::string(R"({"ip_cidr":["192.168.1.0/24"],"outbound":")") + c.outbound + "\"}")
            << c.what;
        EXPECT_EQ(rules[4], kLanBypass) << c.what;
    }
}

// --- forced tunnel ----------------------------------------------------------

TEST(SingBoxRoute, ForcedEntriesSplitIntoNetworksAndDomains)
{
    auto b = withTwoServers();
    b.forceTunnel = {"  Mixed.Example.COM ", "# a comment", "", "   ", "10.8.0.0/16", "2001:db8::/32", "bad domain!"};
    const auto rules = rulesOf(b);
    ASSERT_EQ(rules.size(), 6u);
    EXPECT_EQ(rules[4], R"({"ip_cidr":["10.8.0.0/16","2001:db8::/32"],"outbound":"srv-a"})");
    // Forced domains are taken as written (lower-cased), without the host-name check.
    EXPECT_EQ(rules[5], R"({"domain":["mixed.example.com","bad domain!"],)"
                        R"("domain_suffix":[".mixed.example.com",".bad domain!"],"outbound":"srv-a"})");
}

TEST(SingBoxRoute, LooksLikeCidr)
{
    const struct {
        const char* text;
        bool cidr;
    } cases[] = {
        {"10.0.0.0/8", true},    {"192.168.1.1/32", true}, {"2001:db8::/32", true},
        {"fe80::1/64", true},    {"10.0.0.1", false},      {"/8", false},
        {"10.0.0.0/x", false},   {"example.com/8", false}, {"10.0.0.0/", false},
        {"1.2.3.4/8/9", false},  {"a:b/12", true},         {"example.com", false},
        {"10.0.0.0\n/8", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SingBoxRoute::looksLikeCidr(QString::fromLatin1(c.text)), c.cidr) << c.text;
}

// --- Russian traffic --------------------------------------------------------

TEST(SingBoxRoute, RussianRulesFollowTheRussianOutbound)
{
    const struct {
        const char* what;
        bool ruDirect;
        std::optional<QString> ruServer;
        QStringList domains;
        bool wide;
        std::vector<std::string> extraRules; // after the four fixed rules
        bool declared;
    } cases[] = {
        {"direct with no domains: only the database rule",
         true,
         std::nullopt,
         {},
         false,
         {R"({"rule_set":["geoip-ru"],"outbound":"direct"})"},
         true},
        {"unknown server: nothing", false, QString("gone"), {"yandex.ru"}, true, {}, false},
        {"no Russian outbound at all", false, std::nullopt, {"yandex.ru"}, false, {}, false},
        {"server, domains checked, case kept",
         false,
         QString("ru"),
         {"Yandex.ru", "bad domain", "vk.com", "ok_1-x.ru", "tail.ru\n"},
         false,
         {R"({"domain":["Yandex.ru","vk.com","ok_1-x.ru"],"domain_suffix":[".Yandex.ru",".vk.com",".ok_1-x.ru"],)"
          R"("outbound":"srv-ru"})",
          R"({"rule_set":["geoip-ru"],"outbound":"srv-ru"})"},
         true},
        {"whole zones without domains",
         true,
         std::nullopt,
         {"no way"},
         true,
         {R"({"domain_suffix":["ru","su","xn--p1ai"],"outbound":"direct"})",
          R"({"rule_set":["geoip-ru"],"outbound":"direct"})"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = withTwoServers();
        b.ruDirect = c.ruDirect;
        b.ruServerId = c.ruServer;
        b.ruDomains = c.domains;
        b.ruWideDomains = c.wide;
        auto expected = std::vector<std::string>{kSniff, kHijack, kLanBypass, kIpv6Reject};
        expected.insert(expected.end(), c.extraRules.begin(), c.extraRules.end());
        EXPECT_EQ(rulesOf(b), expected);
        const auto route = b.buildJson()["route"];
        if (c.declared)
            EXPECT_EQ(route["rule_set"].dump(),
                      R"([{"type":"local","tag":"geoip-ru","format":"binary","path":"__GEOIP_RU_SRS__"}])");
        else
            EXPECT_FALSE(route.contains("rule_set"));
    }
}

// --- ad blocking ------------------------------------------------------------

TEST(SingBoxRoute, AdBlockRuleComesLast)
{
    auto b = withTwoServers();
    b.ruDirect = true;
    b.forceTunnel = {"example.com"};
    b.adBlockMode = AdBlockMode::geosite;
    const auto route = b.buildJson()["route"];
    EXPECT_EQ(route["rules"].back().dump(), R"({"rule_set":["geosite-ads"],"action":"reject"})");
    EXPECT_EQ(route["rule_set"].dump(),
              R"([{"type":"local","tag":"geoip-ru","format":"binary","path":"__GEOIP_RU_SRS__"},)"
              R"({"type":"local","tag":"geosite-ads","format":"binary","path":"__GEOSITE_ADS_SRS__"}])");

    b.adBlockMode = AdBlockMode::builtinDomains;
    const auto builtin = b.buildJson()["route"];
    EXPECT_EQ(builtin["rule_set"].size(), 1u);
    const auto& rule = builtin["rules"].back();
    EXPECT_EQ(rule["action"], "reject");
    const auto domains = rule["domain"].get<QStringList>();
    EXPECT_EQ(domains, builtinAdDomains());
    EXPECT_EQ(rule["domain_suffix"][0], "." + rule["domain"][0].get<std::string>());

    for (auto mode : {AdBlockMode::off, AdBlockMode::adguardDns}) {
        b.adBlockMode = mode;
        EXPECT_EQ(b.buildJson()["route"]["rules"].back().dump(), R"({"rule_set":["geoip-ru"],"outbound":"direct"})");
    }
}

TEST(SingBoxRoute, BuiltinAdListIsDistinctHostNames)
{
    const auto& domains = builtinAdDomains();
    EXPECT_EQ(domains.size(), 171);
    EXPECT_EQ(QSet<QString>(domains.begin(), domains.end()).size(), domains.size());
    for (const auto& domain : domains) {
        EXPECT_TRUE(SingBoxRoute::domainOk(domain)) << domain.toStdString();
        EXPECT_EQ(domain, domain.toLower());
        EXPECT_TRUE(domain.contains('.')) << domain.toStdString();
    }
}
