// What an engine run as root may be told to write, read and run: log
// outputs moved into run/, every other field naming a file elsewhere
// refused, and the app's own configurations passed on as they are.

#include "daemon/engine_config_confinement.h"
#include "daemon/path_confinement.h"
#include "tests/daemon/support/daemon_test_support.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace orbvane::daemon;
using namespace orbvane::daemon::test;

namespace {

using Json = nlohmann::ordered_json;

// The tables below spell their expected paths out from this support folder, with /opt/halvora/bin
// and /opt/halvora/run under it. Changing the folder here means changing those texts too.
DaemonPaths paths()
{
    DaemonPaths p;
    p.supportDir = "/opt/halvora";
    return p;
}

// Builds a new checker for each call, so nothing carries over between cases. The last argument is
// the stem of the log names: "singbox" leads to run/singbox.log, "xray" to run/xray-access.log and
// run/xray-error.log.
ConfinedConfig confine(EngineFamily family, const std::string& config)
{
    return EngineConfigConfinement(paths(), family, family == EngineFamily::SingBox ? "singbox" : "xray")
        .confine(config);
}

// Used in trace messages only; the checker itself is never given this text.
const char* familyName(EngineFamily family)
{
    return family == EngineFamily::SingBox ? "sing-box" : "Xray";
}

// "/opt/halvora/bin/geoip-ru.srs" for "__GEOIP_RU_SRS__", as the tunnel
// fills in the app's rule-set names.
std::string withRuleSets(std::string config)
{
    // std::pair deduces const char* for both members, so the two entries share one type although
    // their literals differ in length, as the braced list requires.
    for (const auto& [name, file] :
         {std::pair{"__GEOIP_RU_SRS__", "geoip-ru.srs"}, std::pair{"__GEOSITE_ADS_SRS__", "geosite-ads.srs"}}) {
        const std::string name_(name);
        // The search starts from the front again after each replacement. It ends because the path
        // put in does not contain the placeholder.
        for (auto at = config.find(name_); at != std::string::npos; at = config.find(name_))
            config.replace(at, name_.size(), paths().binDir() + "/" + file);
    }
    return config;
}

} // namespace

// --- log outputs

TEST(EngineConfigConfinement, LogOutputsMoveIntoTheRunFolder)
{
    struct Case {
        const char* name;
        EngineFamily family;
        std::string config;
        // JSON pointer of the field and where it must lead now.
        std::vector<std::pair<std::string, std::string>> expected;
    };
    const std::string run = "/opt/halvora/run";
    // The output is replaced wherever it pointed, even for "helper.log", which already lies in the
    // run folder. Only the value changes: the pointers "/LOG/Output" and the one with the long s
    // find their fields because the keys keep the spelling they came with.
    const Case cases[] = {
        {"a file anywhere",
         EngineFamily::SingBox,
         R"({"log":{"level":"info","output":"/etc/ld.so.preload"}})",
         {{"/log/output", run + "/singbox.log"}, {"/log/level", "info"}}},
        {"a relative path that climbs out",
         EngineFamily::SingBox,
         R"({"log":{"output":"../../../root/.bashrc"}})",
         {{"/log/output", run + "/singbox.log"}}},
        {"a name in the run folder the daemon uses itself",
         EngineFamily::SingBox,
         R"({"log":{"output":"helper.log"}})",
         {{"/log/output", run + "/singbox.log"}}},
        {"keys in capitals",
         EngineFamily::SingBox,
         R"({"LOG":{"Output":"/root/.bashrc"}})",
         {{"/LOG/Output", run + "/singbox.log"}}},
        {"both Xray logs",
         EngineFamily::Xray,
         R"({"log":{"access":"/etc/ld.so.preload","error":"/root/.bashrc","loglevel":"debug"}})",
         {{"/log/access", run + "/xray-access.log"}, {"/log/error", run + "/xray-error.log"}}},
        // The engines fold "ſ" (U+017F) to "s" when they match keys.
        {"a key spelled with a long s",
         EngineFamily::Xray,
         "{\"log\":{\"acce\xC5\xBF\xC5\xBF\":\"/etc/passwd\"}}",
         {{"/log/acce\xC5\xBF\xC5\xBF", run + "/xray-access.log"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ConfinedConfig result = confine(c.family, c.config);
        // Has to stop the case here: a refused configuration comes back empty, and parsing an
        // empty text throws.
        ASSERT_EQ(result.refusal, "");
        // Compared as parsed JSON, which leaves the layout of the rewritten text open.
        const Json got = Json::parse(result.config);
        // Only the listed fields are checked. at() throws when a field has gone missing, which
        // fails the test as well.
        for (const auto& [pointer, value] : c.expected)
            EXPECT_EQ(got.at(Json::json_pointer(pointer)), value) << pointer;
    }
}

// The name is the stem, then the suffix, then ".log", all in the run folder: "self-server" with
// "-error" gives self-server-error.log, and an empty suffix leaves the stem alone. Different stems
// keep the logs of different engines apart.
TEST(EngineConfigConfinement, LogFilesAreNamedAfterTheStem)
{
    const EngineConfigConfinement wg(paths(), EngineFamily::SingBox, "self-server-wg");
    EXPECT_EQ(wg.logPath(""), "/opt/halvora/run/self-server-wg.log");
    const EngineConfigConfinement proxy(paths(), EngineFamily::Xray, "self-server");
    EXPECT_EQ(proxy.logPath("-error"), "/opt/halvora/run/self-server-error.log");
}

// --- what passes as it came

TEST(EngineConfigConfinement, ConfigurationsWithinTheRulesPassByteForByte)
{
    // There is no expected output here, since the input itself is what must come back.
    struct Case {
        const char* name;
        EngineFamily family;
        std::string config;
    };
    // Whether a value is a file depends on where the field stands, not on its name: "/etc/passwd"
    // passes as the path of a web socket transport but would be refused as a rule set. Relative
    // names count from the run folder, so "mine.srs" means /opt/halvora/run/mine.srs. A "dest"
    // starting with "@" is an abstract socket and has no file, and the ",0666" after a listening
    // socket's path does not stop the path from being recognized as inside run/.
    const Case cases[] = {
        {"no log output", EngineFamily::SingBox, R"({"log":{"level":"warn","timestamp":true}})"},
        {"log to standard error", EngineFamily::SingBox, R"({"log":{"output":"stderr"}})"},
        {"Xray logs off or to the console", EngineFamily::Xray, R"({"log":{"access":"none","error":""}})"},
        {"a log already where the daemon puts it", EngineFamily::SingBox,
         R"({"log":{"output":"/opt/halvora/run/singbox.log"}})"},
        {"the daemon's own rule sets", EngineFamily::SingBox,
         R"({"route":{"rule_set":[{"type":"local","tag":"a","path":"/opt/halvora/bin/geoip-ru.srs"}]}})"},
        {"a relative rule set (the run folder)", EngineFamily::SingBox,
         R"({"route":{"rule_set":[{"type":"local","tag":"a","path":"mine.srs"}]}})"},
        {"a cache in the run folder", EngineFamily::SingBox,
         R"({"experimental":{"cache_file":{"enabled":true,"path":"/opt/halvora/run/cache.db"}}})"},
        {"a transport's path is an address", EngineFamily::SingBox,
         R"({"outbounds":[{"type":"vless","transport":{"type":"ws","path":"/etc/passwd"}}]})"},
        {"a DNS server's path is an address", EngineFamily::SingBox,
         R"({"dns":{"servers":[{"type":"https","server":"1.1.1.1","path":"/dns-query"}]}})"},
        {"a masquerade that is a web address", EngineFamily::SingBox,
         R"({"inbounds":[{"type":"hysteria2","masquerade":"https://example.com/"}]})"},
        {"certificates in the support folder", EngineFamily::Xray,
         R"({"inbounds":[{"streamSettings":{"tlsSettings":{"certificates":[{"certificateFile":"/opt/halvora/bin/c.pem","keyFile":"k.pem"}]}}}]})"},
        {"addresses, ports and abstract sockets", EngineFamily::Xray,
         R"({"inbounds":[{"listen":"127.0.0.1","settings":{"fallbacks":[{"dest":8080},{"dest":"127.0.0.1:80"},{"dest":"@/tmp/abstract"}]}}]})"},
        {"a socket in the run folder", EngineFamily::Xray,
         R"({"inbounds":[{"listen":"/opt/halvora/run/x.sock,0666"}]})"},
        {"a web socket path", EngineFamily::Xray,
         R"({"outbounds":[{"streamSettings":{"network":"ws","wsSettings":{"path":"/etc/passwd"}}}]})"},
        {"asset files by name", EngineFamily::Xray,
         R"({"routing":{"rules":[{"domain":["ext:extra.dat:cn","geosite:ru"],"ip":["ext-ip:extra.dat:x"]}]}})"},
        {"Xray's statistics service", EngineFamily::Xray, R"({"api":{"tag":"api","services":["StatsService"]}})"},
        {"comments, as Xray takes them", EngineFamily::Xray,
         "// the user's server\n{\"log\":{/* off */\"access\":\"none\"}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(familyName(c.family)) + ": " + c.name);
        const ConfinedConfig result = confine(c.family, c.config);
        EXPECT_EQ(result.refusal, "");
        // Compared as text, so a configuration that needs no change must be returned as given, not
        // parsed and written out again. The last case would show the difference, because its
        // comments would be lost on the way.
        EXPECT_EQ(result.config, c.config);
    }
}

// The configurations the app builds (held byte for byte by the core
// tests' golden files) reach the engines untouched.
TEST(EngineConfigConfinement, TheAppsOwnConfigurationsPassUnchanged)
{
    struct Case {
        const char* golden;
        EngineFamily family;
    };
    // The family has to match the engine each golden file is written for, as the field rules
    // differ between the two.
    const Case cases[] = {
        {"core/vpn/golden/wireguard_default.json", EngineFamily::SingBox},
        {"core/vpn/golden/vless_reality_alternatives.json", EngineFamily::SingBox},
        {"core/vpn/golden/adblock_dns.json", EngineFamily::SingBox},
        {"core/vpn/golden/home_lan_rule.json", EngineFamily::SingBox},
        {"core/selfserver/golden/wg-server.json", EngineFamily::SingBox},
        {"core/selfserver/golden/wg-server-no-peers.json", EngineFamily::SingBox},
        {"core/selfserver/golden/xray-lan-open.json", EngineFamily::Xray},
        {"core/selfserver/golden/xray-lan-closed-port-8443.json", EngineFamily::Xray},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        const std::string config = readFile(orbvane::test::testsDir() + "/" + c.golden);
        // An empty text would have nothing to confine, so the case stops here instead of testing
        // that.
        ASSERT_FALSE(config.empty());
        // Each file is tried twice, with the rule-set placeholders still in it and with the paths
        // under bin/ filled in. For a file without placeholders both rounds check the same text.
        for (const std::string& given : {config, withRuleSets(config)}) {
            const ConfinedConfig result = confine(c.family, given);
            EXPECT_EQ(result.refusal, "");
            EXPECT_EQ(result.config, given);
        }
    }
}

// --- refusals

TEST(EngineConfigConfinement, FieldsNamingFilesElsewhereAreRefused)
{
    // Each case holds one offending field, so the reason can be tied to it. The reason gives the
    // way to the field with array indexes and with the keys spelled as in the input, as in
    // "Experimental.CACHE_FILE.Path".
    struct Case {
        const char* name;
        EngineFamily family;
        std::string config;
        // The start of the reason: the field as written.
        std::string reason;
    };
    const Case cases[] = {
        // Written files: below run/ only.
        {"a cache file anywhere", EngineFamily::SingBox,
         R"({"experimental":{"cache_file":{"enabled":true,"path":"/tmp/cache.db"}}})",
         R"(experimental.cache_file.path names "/tmp/cache.db" to write, outside /opt/halvora/run)"},
        {"a cache file among the engines", EngineFamily::SingBox,
         R"({"experimental":{"cache_file":{"path":"/opt/halvora/bin/cache.db"}}})",
         "experimental.cache_file.path names"},
        {"a cache file in the boot folder", EngineFamily::SingBox,
         R"({"experimental":{"cache_file":{"path":"boot/vpn-start"}}})", "experimental.cache_file.path names"},
        {"the run folder itself", EngineFamily::SingBox, R"({"experimental":{"clash_api":{"external_ui":"."}}})",
         "experimental.clash_api.external_ui names"},
        {"an external interface that climbs out", EngineFamily::SingBox,
         R"({"experimental":{"clash_api":{"external_ui":"ui/../../../../var/www"}}})",
         "experimental.clash_api.external_ui names"},
        {"keys in capitals", EngineFamily::SingBox, R"({"Experimental":{"CACHE_FILE":{"Path":"/tmp/x"}}})",
         "Experimental.CACHE_FILE.Path names"},
        {"an ACME folder", EngineFamily::SingBox,
         R"({"inbounds":[{"type":"trojan","tls":{"acme":{"data_directory":"/var/lib/acme"}}}]})",
         "inbounds[0].tls.acme.data_directory names"},
        {"a tailscale state folder", EngineFamily::SingBox,
         R"({"endpoints":[{"type":"tailscale","state_directory":"/root"}]})", "endpoints[0].state_directory names"},
        {"a Xray key log", EngineFamily::Xray,
         R"({"outbounds":[{"streamSettings":{"tlsSettings":{"masterKeyLog":"/tmp/keys"}}}]})",
         "outbounds[0].streamSettings.tlsSettings.masterKeyLog names"},
        {"a socket Xray listens on", EngineFamily::Xray, R"({"inbounds":[{"listen":"/etc/cron.d/x.sock"}]})",
         R"(inbounds[0].listen names "/etc/cron.d/x.sock" to write)"},
        {"a fallback to the daemon's own socket", EngineFamily::Xray,
         R"({"inbounds":[{"settings":{"fallbacks":[{"dest":"/opt/halvora/helper.sock"}]}}]})",
         "inbounds[0].settings.fallbacks[0].dest names"},
        {"a domain socket transport", EngineFamily::Xray,
         R"({"outbounds":[{"streamSettings":{"dsSettings":{"path":"/var/run/docker.sock"}}}]})",
         "outbounds[0].streamSettings.dsSettings.path names"},
        // Read files: in the support folder only.
        {"a rule set anywhere", EngineFamily::SingBox,
         R"({"route":{"rule_set":[{"type":"local","tag":"x","path":"/etc/shadow"}]}})",
         R"(route.rule_set[0].path names "/etc/shadow", outside /opt/halvora)"},
        {"a hosts file", EngineFamily::SingBox,
         R"({"dns":{"servers":[{"type":"hosts","path":["/opt/halvora/run/h","/etc/hosts"]}]}})",
         "dns.servers[0].path names \"/etc/hosts\""},
        {"a certificate", EngineFamily::SingBox,
         R"({"inbounds":[{"type":"vless","tls":{"enabled":true,"certificate_path":"/root/cert.pem"}}]})",
         "inbounds[0].tls.certificate_path names"},
        {"a key deep inside", EngineFamily::SingBox,
         R"({"outbounds":[{"type":"shadowtls","tls":{"ech":{"config_path":"/root/ech"}}}]})",
         "outbounds[0].tls.ech.config_path names"},
        {"an SSH key", EngineFamily::SingBox,
         R"({"outbounds":[{"type":"ssh","private_key_path":"/root/.ssh/id_ed25519"}]})",
         "outbounds[0].private_key_path names"},
        {"a served folder as an address", EngineFamily::SingBox,
         R"({"inbounds":[{"type":"hysteria2","masquerade":"file:///%65tc"}]})", "inbounds[0].masquerade names"},
        {"a served folder", EngineFamily::SingBox,
         R"({"inbounds":[{"type":"hysteria2","masquerade":{"type":"file","directory":"/"}}]})",
         "inbounds[0].masquerade.directory names"},
        {"a Xray key file", EngineFamily::Xray,
         R"({"inbounds":[{"streamSettings":{"tlsSettings":{"certificates":[{"keyFile":"/etc/ssl/private/k.pem"}]}}}]})",
         "inbounds[0].streamSettings.tlsSettings.certificates[0].keyFile names"},
        {"an asset outside bin", EngineFamily::Xray,
         R"({"routing":{"rules":[{"domain":["ext:../../../etc/shadow:x"]}]}})", "routing.rules[0].domain[0] reads"},
        {"a path holding a NUL", EngineFamily::SingBox,
         R"({"route":{"rule_set":[{"path":"/opt/halvora/bin/x\u0000/etc/shadow"}]}})",
         "route.rule_set[0].path holds a NUL"},
        // Executables: in bin/ only.
        {"a program to run", EngineFamily::SingBox, R"({"outbounds":[{"type":"tor","executable_path":"/bin/sh"}]})",
         R"(outbounds[0].executable_path names "/bin/sh" to run, outside /opt/halvora/bin)"},
        {"a program in the run folder", EngineFamily::SingBox,
         R"({"outbounds":[{"type":"tor","executable_path":"ui/tor"}]})", "outbounds[0].executable_path names"},
        {"free text that may name files", EngineFamily::SingBox,
         R"({"outbounds":[{"type":"tor","torrc":{"Log":"notice file /etc/ld.so.preload"}}]})",
         "outbounds[0].torrc is not taken"},
        // Configuration that would come in past this check.
        {"Xray's handler service", EngineFamily::Xray,
         R"({"api":{"tag":"api","services":["StatsService","handlerService"]}})",
         R"(api.services names "handlerService", which takes configuration past this check)"},
        // What the daemon cannot read as the engine would.
        {"a key given twice", EngineFamily::SingBox, R"({"log":{"output":"stderr"},"log":{"output":"/etc/x"}})",
         R"(the configuration gives the key "log" twice)"},
        {"a key given twice in other letters", EngineFamily::Xray, R"({"log":{"access":"none","ACCESS":"/etc/x"}})",
         R"(the configuration gives the key "ACCESS" twice)"},
        {"no JSON", EngineFamily::SingBox, "STANDIN_PRINT=x", "the configuration is no JSON the daemon can read"},
        {"a trailing comma", EngineFamily::Xray, R"({"log":{"access":"/etc/x"},})",
         "the configuration is no JSON the daemon can read"},
        {"no object", EngineFamily::SingBox, "[]", "the configuration is no JSON object"},
        {"nested too deep", EngineFamily::SingBox, "{\"a\":" + std::string(300, '[') + std::string(300, ']') + "}",
         "the configuration nests deeper than"},
    };
    for (const auto& c : cases) {
        // The engine is part of the label because the same kind of field is treated by different
        // rules in each family.
        SCOPED_TRACE(std::string(familyName(c.family)) + ": " + c.name);
        const ConfinedConfig result = confine(c.family, c.config);
        // Only the start is compared, so a case may give as much of the reason as matters to it.
        // substr() copes with a refusal shorter than expected, even an empty one, and the whole
        // refusal is printed on a mismatch.
        EXPECT_EQ(result.refusal.substr(0, c.reason.size()), c.reason) << result.refusal;
        // A refusal never comes with a configuration, not even a partly rewritten one.
        EXPECT_EQ(result.config, "");
    }
}

// These functions work on the text of a path alone, so /base and /opt/h need not exist and links
// are not followed.
TEST(PathConfinement, LexicalForms)
{
    struct Case {
        const char* path;
        const char* normal;
    };
    // A relative path is joined to the base, an absolute one ignores it. "a/./../.." goes from
    // /base/a to /base and then to "/". Going up from the root stays there, so "/a/../../../b"
    // ends as "/b". An empty path is the base itself, and doubled or trailing slashes disappear.
    const Case cases[] = {
        {"a/b", "/base/a/b"}, {"./a//b/", "/base/a/b"},
        {"../x", "/x"},       {"/a/../../../b", "/b"},
        {"/", "/"},           {"", "/base"},
        {"a/./../..", "/"},   {"/opt//halvora/./run", "/opt/halvora/run"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathConfinement::lexicallyNormal("/base", c.path), c.normal) << c.path;
    // Being inside includes the folder itself; isStrictlyBelow() is the variant that leaves it
    // out.
    EXPECT_TRUE(PathConfinement::isLexicallyInside("/opt/h", "/opt/h"));
    EXPECT_TRUE(PathConfinement::isLexicallyInside("/opt/h", "/opt/h/run"));
    // "/opt/hx" begins with the same characters but is a sibling, so the comparison has to end at
    // a slash.
    EXPECT_FALSE(PathConfinement::isLexicallyInside("/opt/h", "/opt/hx"));
    EXPECT_FALSE(PathConfinement::isStrictlyBelow("/opt/h", "/opt/h"));
    // The root already ends in a slash. Adding another before comparing would look for "//" and
    // miss "/etc".
    EXPECT_TRUE(PathConfinement::isStrictlyBelow("/", "/etc"));
    // The length 10 keeps the NUL and the "b" in the string. System calls would stop at the NUL
    // and open /opt/h/a, a different path from the one compared, so such a path counts as outside.
    EXPECT_FALSE(PathConfinement::isLexicallyInside("/opt/h", std::string("/opt/h/a\0b", 10)));
}
