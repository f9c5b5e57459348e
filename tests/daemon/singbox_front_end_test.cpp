#include "daemon/singbox_front_end.h"
#include "tests/daemon/support/daemon_test_support.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

using namespace orbvane::daemon;
using namespace orbvane::daemon::test;

using Texts = std::vector<std::string>;

namespace {

struct FrontEndCase {
    const char* golden;
    std::int64_t socksPort;
    Texts dns;
    std::string splitMode;
    Texts procs;
    Texts bypass;
    bool blockQuic;
};

std::string golden(const std::string& name)
{
    return readFile(orbvane::test::testsDir() + "/daemon/golden/front_end/" + name + ".json");
}

} // namespace

// --- the generated front end

TEST(SingBoxFrontEnd, MatchesGoldenFiles)
{
    const Texts two{"firefox", "curl"};
    const std::vector<FrontEndCase> cases{
        // No DNS servers: one remote-dns entry; no bypass: no exclusion member;
        // no QUIC block: the process rule follows hijack-dns directly.
        {"minimal", 10808, {}, "none", {}, {}, false},
        {"two_dns_bypass_quic", 10900, {"8.8.8.8", "9.9.9.9"}, "none", {}, {"203.0.113.7", "198.51.100.2"}, true},
        {"exclude_two", 10808, {}, "exclude", two, {}, false},
        {"include_two", 10808, {}, "include", two, {}, false},
        // Nothing but DNS goes through the tunnel.
        {"include_none", 10808, {}, "include", {}, {}, false},
        // Only the exact words split; the names are then ignored.
        {"no_split", 10808, {}, "none", two, {}, false},
        {"no_split", 10808, {}, "", two, {}, false},
        {"no_split", 10808, {}, "Include", two, {}, false},
        {"no_split", 10808, {}, "EXCLUDE", two, {}, false},
        // A quote or backslash can never end the string it stands in.
        {"escaped", 10808, {"evil\"dns", "back\\slash"}, "exclude", {"a\"b", "c\\d"}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.golden) + " split mode \"" + c.splitMode + "\"");
        const std::string expected = golden(c.golden);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(buildSingBoxConfig(c.socksPort, c.dns, c.splitMode, c.procs, c.bypass, c.blockQuic), expected);
    }
}

TEST(SingBoxFrontEnd, JsonStrArray)
{
    EXPECT_EQ(jsonStrArray({}), "[]");
    EXPECT_EQ(jsonStrArray({"a"}), R"(["a"])");
    EXPECT_EQ(jsonStrArray({"a\"b", "c\\d", "e\\\"f"}), R"(["a\"b", "c\\d", "e\\\"f"])");
    // Nothing else is escaped.
    EXPECT_EQ(jsonStrArray({"tab\there/é"}), "[\"tab\there/é\"]");
}

// --- the server addresses kept out of the tunnel

TEST(SingBoxFrontEnd, ExtractServerIps)
{
    const std::vector<std::pair<std::string, Texts>> cases{
        {R"({"endpoint": "203.0.113.7:51820"})", {"203.0.113.7"}},
        {R"({"endpoint":"203.0.113.8"})", {"203.0.113.8"}},
        // No port cutting for "address".
        {R"({"address": "203.0.113.7:443"})", {}},
        {R"({"address": "vpn.example.com"})", {}},
        {R"({"address": "256.1.1.1"})", {}},
        {R"({"address": "1.2.3"})", {}},
        {R"({"address": "1..2.3"})", {}},
        {R"({"address": "10.0.0.0/8"})", {}},
        {R"({"address": ["1.2.3.4"]})", {}},
        {R"({"address": "010.001.000.255"})", {"010.001.000.255"}},
        // Two blanks after the colon match no pass.
        {R"({"address":  "1.2.3.4"})", {}},
        // An unterminated value ends the pass.
        {R"({"address": "1.2.3.4)", {}},
        {"", {}},
    };
    for (const auto& [config, expected] : cases)
        EXPECT_EQ(extractServerIps(config), expected) << config;
}

TEST(SingBoxFrontEnd, ExtractServerIpsPassOrderAndDuplicates)
{
    // Passes run endpoint-with-blank, endpoint-without, address-with-blank,
    // address-without, each over the whole text; a repeat keeps its first
    // place.
    const std::string config = R"({"a":{"address":"9.9.9.9"},"b":{"address": "8.8.8.8"},)"
                               R"("c":{"endpoint":"7.7.7.7:1"},"d":{"endpoint": "6.6.6.6:2"},)"
                               R"("e":{"address": "9.9.9.9"},"f":{"address":"6.6.6.6"}})";
    EXPECT_EQ(extractServerIps(config), (Texts{"6.6.6.6", "7.7.7.7", "8.8.8.8", "9.9.9.9"}));
}

// --- the default server's protocol

TEST(SingBoxFrontEnd, ExtractDefaultProtocol)
{
    const std::string outbounds = R"("outbounds":[{"tag":"srv-a","protocol":"trojan"},)"
                                  R"({"tag":"srv-b","protocol":"vmess"},{"tag":"direct","protocol":"freedom"}])";
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"{" + outbounds + R"(,"_meta_default_server":"b"})", "vmess"},
        {"{" + outbounds + R"(,"_meta_default_server":"zz"})", "trojan"},
        {"{" + outbounds + "}", "trojan"},
        // An id that is no text is no id.
        {"{" + outbounds + R"(,"_meta_default_server":7})", "trojan"},
        // The named outbound without a text protocol falls back to the first.
        {R"({"outbounds":[{"protocol":"vless"},{"tag":"srv-b"}],"_meta_default_server":"b"})", "vless"},
        {R"({"outbounds":[{"protocol":5}]})", std::nullopt},
        {R"({"outbounds":[]})", std::nullopt},
        {R"({"outbounds":{}})", std::nullopt},
        {R"({"outbounds":["vless"]})", std::nullopt},
        {R"([{"outbounds":[{"protocol":"vless"}]}])", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [config, expected] : cases)
        EXPECT_EQ(extractDefaultProtocol(config), expected) << config;
}
