/*
 * Checks the "route" section of the built configuration, above all the order of its rules, since
 * sing-box applies the first one that matches. The tests start from a builder with two servers,
 * set the routing fields and compare the dumped rules with exact texts. The order they establish
 * is sniffing, DNS hijacking, alternative probes, home LAN, LAN bypass, IPv6 reject, forced
 * tunnel, Russian traffic and ad blocking. Rule sets must be declared exactly when a rule refers
 * to them.
 */
#include "core/routing/builtin_ad_domains.h"
#include "core/util/json_qstring.h"
#include "core/vpn/sing_box_config_builder.h"
#include "core/vpn/sing_box_route.h"
#include "tests/support/sing_box_config_checker.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace orbvane;
using orbvane::test::expectEngineAccepts;
using json = nlohmann::ordered_json;

namespace {

// These four texts are compared with dumps character by character, so key order and spacing have
// to match what the builder writes.
const char* const kSniff = R"({"action":"sniff"})";
const char* const kHijack = R"({"protocol":"dns","action":"hijack-dns"})";
const char* const kLanBypass =
    R"({"ip_cidr":["10.0.0.0/8","172.16.0.0/12","192.168.0.0/16","169.254.0.0/16"],"outbound":"direct"})";
// 2000::/3 is the global unicast range, so local IPv6 networks such as fd00::/8 are not rejected
// by this rule.
const char* const kIpv6Reject = R"({"ip_cidr":["2000::/3"],"action":"reject"})";

SingBoxConfigBuilder withTwoServers()
{
    ShadowsocksServer a;
    a.id = "a", a.address = "a.example.com", a.port = 1, a.method = "m", a.password = "p";
    // A copy that differs only in its id, so the tags "srv-a" and "srv-ru" alone show which server
    // a rule chose. As "a" is selected, "srv-a" is the default.
    ShadowsocksServer ru = a;
    ru.id = "ru";
    SingBoxConfigBuilder b;
    b.servers = {a, ru};
    b.selectedServerId = "a";
    return b;
}

// Every call also puts the whole configuration through the engine check, so tests that use this
// helper cover validity as well as the rules.
std::vector<std::string> rulesOf(const SingBoxConfigBuilder& b)
{
    std::vector<std::string> rules;
    const auto config = expectEngineAccepts(b.buildJson());
    for (const auto& rule : config["route"]["rules"])
        rules.push_back(rule.dump());
    return rules;
}

} // namespace

// --- fixed rules and the home LAN -------------------------------------------

TEST(SingBoxRoute, BareRouteHasTheFourFixedRules)
{
    const auto b = withTwoServers();
    const auto route = expectEngineAccepts(b.buildJson())["route"];
    EXPECT_EQ(rulesOf(b), (std::vector<std::string>{kSniff, kHijack, kLanBypass, kIpv6Reject}));
    EXPECT_EQ(route["final"], "srv-a");
    EXPECT_EQ(route["auto_detect_interface"], true);
    // With nothing to declare, the key is left out instead of being written as an empty list.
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
        // Adds a probe rule at index 2, which moves the home rule to 3 and the bypass to 4.
        b.altProbeIds = {"ru"};
        const auto rules = rulesOf(b);
        // Stops the test before the indexed reads below could run past the end.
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
    // Entries are trimmed, then comments and blank ones are skipped. The seven entries leave two
    // networks and two names, hence one rule of each kind after the four fixed ones.
    b.forceTunnel = {"  Mixed.Example.COM ", "# a comment", "", "   ", "10.8.0.0/16", "2001:db8::/32", "bad domain!"};
    const auto rules = rulesOf(b);
    ASSERT_EQ(rules.size(), 6u);
    EXPECT_EQ(rules[4], R"({"ip_cidr":["10.8.0.0/16","2001:db8::/32"],"outbound":"srv-a"})");
    // Forced domains are taken as written (lower-cased), without the host-name check.
    EXPECT_EQ(rules[5], R"({"domain":["mixed.example.com","bad domain!"],)"
                        R"("domain_suffix":[".mixed.example.com",".bad domain!"],"outbound":"srv-a"})");
}

TEST(SingBoxRoute, OnlyValidNetworksReachIpCidr)
{
    const struct {
        const char* what;
        // An entry with a slash that is no valid network is dropped and does not become a domain.
        // This covers a prefix over 32, a sign, a space, a leading zero as in /08, a zone id and a
        // URL.
        QStringList forced;
        QStringList home;
        std::vector<std::string> homeRule;    // between the two fixed rules and the bypass
        std::vector<std::string> forcedRules; // after the IPv6 reject
    } cases[] = {
        {"malformed forced networks are left out, names stay",
         {"10.0.0.0/33", "10.0.0.0/-1", "300.1.1.1/8", "10.0.0.0/ 8", "10.0.0.0/08", "a:b/12", "fe80::1%eth0/64",
          "https://example.com/x", "10.1.0.0/16", "::ffff:10.0.0.0/104", "Example.COM"},
         {},
         {},
         {R"({"ip_cidr":["10.1.0.0/16","::ffff:10.0.0.0/104"],"outbound":"srv-a"})",
          R"({"domain":["example.com"],"domain_suffix":[".example.com"],"outbound":"srv-a"})"}},
        {"nothing valid: no network rule at all", {"10.0.0.0/33", "1.2.3.4/8/9"}, {}, {}, {}},
        {"home networks: valid ones kept, trimmed; names and bare addresses are no networks",
         {},
         {" 192.168.1.0/24 ", "192.168.1.0/33", "home.lan", "192.168.2.7", "fd00:1::/64"},
         {R"({"ip_cidr":["192.168.1.0/24","fd00:1::/64"],"outbound":"srv-ru"})"},
         {}},
        {"home networks all malformed: no home rule", {}, {"192.168.1.0/ 24", "300.1.1.0/24"}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = withTwoServers();
        b.forceTunnel = c.forced;
        b.homeLanCidrs = c.home;
        // Set in every case, which also shows that a home server without valid networks produces
        // no rule.
        b.homeLanServerId = "ru";
        // Builds the complete list, so a rule too many or in the wrong place fails as well.
        std::vector<std::string> expected{kSniff, kHijack};
        expected.insert(expected.end(), c.homeRule.begin(), c.homeRule.end());
        expected.insert(expected.end(), {kLanBypass, kIpv6Reject});
        expected.insert(expected.end(), c.forcedRules.begin(), c.forcedRules.end());
        EXPECT_EQ(rulesOf(b), expected);
    }
}

// --- Russian traffic --------------------------------------------------------

TEST(SingBoxRoute, RussianRulesFollowTheRussianOutbound)
{
    // All Russian rules depend on an outbound: "direct" when ruDirect is set, otherwise a server
    // that exists in the list. Without one, neither the domains nor the wide option has any
    // effect.
    const struct {
        const char* what;
        bool ruDirect;
        std::optional<QString> ruServer;
        // Names that fail the host-name check are dropped, here one with a space and one with a
        // trailing newline. The others keep their case, while forced domains are lower-cased.
        QStringList domains;
        // Adds the zones ru, su and xn--p1ai, the Punycode form of the Cyrillic zone, as suffixes
        // without a leading dot.
        bool wide;
        std::vector<std::string> extraRules; // after the four fixed rules
        // Whether the geoip-ru rule set must be declared, which goes together with the rule that
        // uses it.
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
        const auto route = expectEngineAccepts(b.buildJson())["route"];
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
    // The Russian and forced rules are there so that the ad rule has something to follow. Coming
    // last, it cannot reject traffic that one of them has already matched.
    b.ruDirect = true;
    b.forceTunnel = {"example.com"};
    b.adBlockMode = AdBlockMode::geosite;
    const auto route = expectEngineAccepts(b.buildJson())["route"];
    EXPECT_EQ(route["rules"].back().dump(), R"({"rule_set":["geosite-ads"],"action":"reject"})");
    EXPECT_EQ(route["rule_set"].dump(),
              R"([{"type":"local","tag":"geoip-ru","format":"binary","path":"__GEOIP_RU_SRS__"},)"
              R"({"type":"local","tag":"geosite-ads","format":"binary","path":"__GEOSITE_ADS_SRS__"}])");

    b.adBlockMode = AdBlockMode::builtinDomains;
    const auto builtin = expectEngineAccepts(b.buildJson())["route"];
    // The remaining set is geoip-ru. The built-in list is written into the rule itself and needs
    // no declaration.
    EXPECT_EQ(builtin["rule_set"].size(), 1u);
    const auto& rule = builtin["rules"].back();
    EXPECT_EQ(rule["action"], "reject");
    const auto domains = rule["domain"].get<QStringList>();
    EXPECT_EQ(domains, builtinAdDomains());
    // The leading dot makes the suffix cover subdomains, while the "domain" list covers the name
    // itself.
    EXPECT_EQ(rule["domain_suffix"][0], "." + rule["domain"][0].get<std::string>());

    // Neither mode adds a route rule, so the geoip-ru rule is last again. AdGuard blocking changes
    // only the resolvers in the "dns" section.
    for (auto mode : {AdBlockMode::off, AdBlockMode::adguardDns}) {
        b.adBlockMode = mode;
        EXPECT_EQ(expectEngineAccepts(b.buildJson())["route"]["rules"].back().dump(),
                  R"({"rule_set":["geoip-ru"],"outbound":"direct"})");
    }
}

TEST(SingBoxRoute, BuiltinAdListIsDistinctHostNames)
{
    const auto& domains = builtinAdDomains();
    // A fixed count, so adding or removing a domain means changing this number too.
    EXPECT_EQ(domains.size(), 171);
    // A set drops duplicates, so the sizes agree only if each name occurs once.
    EXPECT_EQ(QSet<QString>(domains.begin(), domains.end()).size(), domains.size());
    for (const auto& domain : domains) {
        // Uses the builder's own host-name check. The dot is tested separately below, so that a
        // bare zone, which would block everything under it, cannot get into the list.
        EXPECT_TRUE(SingBoxRoute::domainOk(domain)) << domain.toStdString();
        EXPECT_EQ(domain, domain.toLower());
        EXPECT_TRUE(domain.contains('.')) << domain.toStdString();
    }
}
