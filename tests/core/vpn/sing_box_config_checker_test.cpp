/*
 * Tests the checker that stands in for the engine when configurations are validated.
 * singBoxConfigProblems returns a list of texts, each starting with the place of the problem, and
 * an empty list means the configuration is accepted. One test runs it over the golden files that
 * the builder tests compare against. The other takes one of these files, changes a single value
 * per case and expects a problem at that place.
 */
#include "tests/support/sing_box_config_checker.h"
#include "tests/support/test_paths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using orbvane::test::singBoxConfigProblems;
using json = nlohmann::ordered_json;

namespace {

// Initialised before main runs, so testsDir() has to work that early.
const QString kGoldenDir = QString::fromStdString(orbvane::test::testsDir() + "/core/vpn/golden");

json readGolden(const QString& name)
{
    QFile file(kGoldenDir + QLatin1Char('/') + name);
    // Throws because ASSERT macros need a function that returns void. GoogleTest reports the
    // exception as a failure of the calling test, and malformed JSON ends the same way through
    // json::parse.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + name.toStdString());
    return json::parse(file.readAll().toStdString());
}

// An empty list gives an empty string, so comparing with "" checks for no problems and prints all
// of them when it fails.
std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& line : lines)
        out += line + "\n";
    return out;
}

} // namespace

TEST(SingBoxConfigChecker, EveryGoldenConfigurationIsAccepted)
{
    const auto names = QDir(kGoldenDir).entryList({QStringLiteral("*.json")}, QDir::Files);
    // A wrong or empty directory would give no names, and the loop below would then pass without
    // checking anything. Four is the number of golden files the builder tests use.
    ASSERT_GE(names.size(), 4);
    for (const auto& name : names)
        EXPECT_EQ(joined(singBoxConfigProblems(readGolden(name))), "") << name.toStdString();
}

// Each change is one the engine refuses; the checker must name its place.
TEST(SingBoxConfigChecker, FindsWhatTheEngineRefuses)
{
    // The indexes refer to home_lan_rule.json: endpoint 0 is the WireGuard server, outbound 0 the
    // VLESS one, rule 2 the home LAN, rule 4 the IPv6 reject and rule 8 the geoip-ru rule set.
    const struct {
        const char* path;
        json value;
        // Start of the expected problem text. It can be shorter than the path, as a bad array
        // element is looked for at its array and a repeated tag at the whole "/outbounds" list.
        const char* problemAt;
    } cases[] = {
        // addresses and networks
        {"/endpoints/0/address/0", "10.8.0.2", "/endpoints/0/address"},
        {"/endpoints/0/address", json::array(), "/endpoints/0/address"},
        {"/inbounds/0/address/0", "172.19.0.1", "/inbounds/0/address"},
        {"/endpoints/0/peers/0/allowed_ips/0", "0.0.0.0", "/endpoints/0/peers/0/allowed_ips"},
        {"/route/rules/2/ip_cidr/0", "10.0.0.0/33", "/route/rules/2/ip_cidr"},
        {"/route/rules/2/ip_cidr/0", "10.0.0.0/-1", "/route/rules/2/ip_cidr"},
        {"/route/rules/2/ip_cidr/0", "300.1.1.1/8", "/route/rules/2/ip_cidr"},
        {"/route/rules/2/ip_cidr/0", "10.0.0.0/ 8", "/route/rules/2/ip_cidr"},
        {"/route/rules/2/ip_cidr/0", "fe80::1%eth0/64", "/route/rules/2/ip_cidr"},
        {"/route/rules/2/ip_cidr", json::array(), "/route/rules/2/ip_cidr"},
        // ports and numbers
        {"/outbounds/0/server_port", 99999, "/outbounds/0/server_port"},
        {"/outbounds/0/server_port", 0, "/outbounds/0/server_port"},
        {"/outbounds/0/server_port", "443", "/outbounds/0/server_port"},
        {"/endpoints/0/peers/0/port", -1, "/endpoints/0/peers/0/port"},
        {"/endpoints/0/peers/0/persistent_keepalive_interval", 70000, "/endpoints/0/peers/0/persistent_keepalive"},
        {"/endpoints/0/mtu", -1, "/endpoints/0/mtu"},
        {"/inbounds/1/listen_port", 65536, "/inbounds/1/listen_port"},
        // kinds, actions and enumerations
        {"/outbounds/0/type", "vlessx", "/outbounds/0/type"},
        {"/endpoints/0/type", "wg", "/endpoints/0/type"},
        {"/inbounds/0/type", "tunnel", "/inbounds/0/type"},
        {"/route/rules/0/action", "sniffing", "/route/rules/0/action"},
        {"/route/rules/4/action", "block", "/route/rules/4/action"},
        {"/outbounds/0/flow", "xtls-rprx-direct", "/outbounds/0/flow"},
        {"/outbounds/0/tls/utls/fingerprint", "chrome_auto", "/outbounds/0/tls/utls/fingerprint"},
        {"/outbounds/0/tls/reality/short_id", "xyz", "/outbounds/0/tls/reality/short_id"},
        {"/inbounds/0/stack", "lwip", "/inbounds/0/stack"},
        {"/dns/strategy", "ipv4", "/dns/strategy"},
        {"/dns/servers/0/type", "udp4", "/dns/servers/0/type"},
        {"/log/level", "warning", "/log/level"},
        {"/route/rule_set/0/format", "srs", "/route/rule_set/0/format"},
        {"/route/rules/1/protocol", "dnss", "/route/rules/1/protocol"},
        // fields the engine does not know
        {"/outbounds/0/udp", true, "/outbounds/0/udp"},
        {"/routes", json::object(), "/routes"},
        {"/route/geoip", json::object(), "/route/geoip"},
        {"/route/rules/4/outbound", "direct", "/route/rules/4/outbound"},
        {"/endpoints/0/peers/0/endpoint", "h:1", "/endpoints/0/peers/0/endpoint"},
        // tags that name nothing
        {"/route/final", "srv-missing", "/route/final"},
        {"/route/rules/2/outbound", "nowhere", "/route/rules/2/outbound"},
        {"/route/rules/8/rule_set/0", "geosite-ads", "/route/rules/8/rule_set"},
        {"/dns/final", "dns-x", "/dns/final"},
        {"/dns/servers/0/detour", "srv-x", "/dns/servers/0/detour"},
        {"/outbounds/1/tag", "srv-vl1", "/outbounds"},
    };
    const auto base = readGolden(QStringLiteral("home_lan_rule.json"));
    // The base must have no problems of its own, or a case could pass because of one that was
    // there before the change.
    ASSERT_EQ(joined(singBoxConfigProblems(base)), "");
    for (const auto& c : cases) {
        // A new copy for each case keeps the changes from adding up.
        auto config = base;
        // On a non-const document this creates a missing object key, which is how the cases with
        // unknown fields such as "/outbounds/0/udp" add them.
        config[json::json_pointer(c.path)] = c.value;
        const auto problems = singBoxConfigProblems(config);
        // rfind with position 0 tests for a prefix. One matching problem is enough; a change may
        // cause others as well.
        const bool named = std::any_of(problems.begin(), problems.end(),
                                       [&](const std::string& problem) { return problem.rfind(c.problemAt, 0) == 0; });
        EXPECT_TRUE(named) << c.path << " = " << c.value.dump() << "\nproblems:\n" << joined(problems);
    }
    // The top level has to be an object, so even an empty array must give a problem.
    EXPECT_FALSE(singBoxConfigProblems(json::array()).empty());
}
