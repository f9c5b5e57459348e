/*
 * Checks how the daemon decides that a home LAN, normally reached through the tunnel, is the LAN
 * the machine is on now, working upwards from parsing networks and intersecting them to reading
 * the rule in the client configuration and sending it direct. The decision tests pass in the local
 * networks and the TCP attempt as functions, so they need no network. The probe address comes from
 * a preference file, and those tests create real files with chosen owners, which needs root. The
 * last test only compares command lines and runs none of them.
 */
#include "daemon/home_lan_overlap.h"
#include "daemon/home_lan_rule.h"
#include "daemon/ipv4_cidr.h"
#include "daemon/lan_probe_preferences.h"
#include "daemon/probe_endpoint.h"
#include "daemon/probe_list_json.h"
#include "daemon/system/posix_command_runner.h"
#include "daemon/system/system_tools.h"
#include "daemon/system_home_lan_routing.h"
#include "tests/daemon/support/daemon_test_support.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orbvane::daemon;
using namespace orbvane::daemon::test;

using Texts = std::vector<std::string>;

namespace {

// value() throws on a text that does not parse, so a mistyped network stops the test instead of
// being compared as something else.
IPv4Cidr cidr(const std::string& text)
{
    return IPv4Cidr::parse(text).value();
}

// A client configuration with a home-LAN rule for homes, carried by the
// server "home", before the LAN bypass.
std::string configWithHomes(const Texts& homes)
{
    // The homes go between the quotes as they are, without escaping, so they may be texts that are
    // no networks but must not hold quotes or backslashes. With no homes the rule keeps an empty
    // list.
    std::string list;
    for (const auto& home : homes)
        list += (list.empty() ? "\"" : ",\"") + home + "\"";
    // The order matters: the readers take the rule that stands before the LAN bypass, and they
    // know the bypass by its private and link-local ranges with the outbound "direct". The final
    // outbound is also srv-home, so a test can tell a change of the home rule from a change of
    // everything.
    return R"({"route":{"rules":[{"action":"hijack-dns","port":53},{"ip_cidr":[)" + list +
           R"(],"outbound":"srv-home"},{"ip_cidr":["169.254.0.0/16","10.0.0.0/8","192.168.0.0/16",)"
           R"("172.16.0.0/12","100.64.0.0/10"],"outbound":"direct"}],"final":"srv-home"}})";
}

} // namespace

// --- networks and their texts

TEST(IPv4Cidr, Parse)
{
    EXPECT_EQ(IPv4Cidr::parse("192.168.1.77/24"), (IPv4Cidr{0xC0A80100, 24}));
    // A length of 0 must give an empty mask. Shifting a 32-bit value by 32 is undefined in C++, so
    // this end of the range deserves its own check, as does /32, which keeps every bit.
    EXPECT_EQ(IPv4Cidr::parse("10.1.2.3/0"), (IPv4Cidr{0, 0}));
    EXPECT_EQ(IPv4Cidr::parse("10.1.2.3/32"), (IPv4Cidr{0x0A010203, 32}));
    // A plus sign before the length is accepted, while the minus sign in the list below is not.
    EXPECT_EQ(IPv4Cidr::parse("10.0.0.0/+8"), (IPv4Cidr{0x0A000000, 8}));
    for (const char* bad : {"10.0.0.0", "10.0.0.0/", "10.0.0.0/33", "10.0.0.0/-1", "10.0.0.0/8/1", "10.0.0/8",
                            "10.0.0.0/8x", "/8", "host/8", "::1/128", "10.0.0.256/8", ""})
        EXPECT_FALSE(IPv4Cidr::parse(bad)) << bad;
}

TEST(IPv4Cidr, TextAndContainment)
{
    EXPECT_EQ(ipv4Text(0), "0.0.0.0");
    EXPECT_EQ(ipv4Text(0xC0A8010A), "192.168.1.10");
    EXPECT_EQ(ipv4Text(0xFFFFFFFF), "255.255.255.255");
    // 0xC0A801FF is the last address of the /24 and 0xC0A80200 the first one after it, so both
    // sides of the upper edge are covered.
    EXPECT_TRUE(cidr("192.168.1.0/24").contains(0xC0A801FF));
    EXPECT_FALSE(cidr("192.168.1.0/24").contains(0xC0A80200));
    EXPECT_TRUE(cidr("0.0.0.0/0").contains(0x01020304));
}

TEST(HomeLanOverlap, Examples)
{
    const std::vector<std::tuple<Texts, std::vector<IPv4Cidr>, Texts>> cases{
        {{"192.168.1.0/24"}, {cidr("192.168.1.0/24")}, {"192.168.1.0/25", "192.168.1.128/25"}},
        {{"192.168.1.0/24"}, {cidr("192.168.0.0/16")}, {"192.168.1.0/24"}},
        {{"192.168.0.0/16"}, {cidr("192.168.5.0/24")}, {"192.168.5.0/25", "192.168.5.128/25"}},
        {{"10.0.0.0/8"}, {cidr("192.168.1.0/24")}, {}},
        {{"0.0.0.0/0"}, {cidr("0.0.0.0/0")}, {"0.0.0.0/1", "128.0.0.0/1"}},
        // A single host stays a single host.
        {{"192.168.1.7/32"}, {cidr("192.168.1.0/24")}, {"192.168.1.7/32"}},
        {{"192.168.1.0/24"}, {cidr("192.168.1.7/32")}, {"192.168.1.7/32"}},
        // Unparsable texts are skipped; duplicates go; text order, not numeric.
        {{"junk", "192.168.1.0/24", "10.0.0.0/8", "192.168.1.0/24"},
         {cidr("192.168.1.0/24"), cidr("10.2.0.0/16"), cidr("192.168.1.0/24")},
         {"10.2.0.0/17", "10.2.128.0/17", "192.168.1.0/25", "192.168.1.128/25"}},
        {{"10.0.0.0/8"},
         {cidr("10.100.0.0/16"), cidr("10.20.0.0/16")},
         {"10.100.0.0/17", "10.100.128.0/17", "10.20.0.0/17", "10.20.128.0/17"}},
    };
    // front() names the failing case, so a new case needs at least one home.
    for (const auto& [homes, locals, expected] : cases)
        EXPECT_EQ(overlappingHomeLanRoutes(homes, locals), expected) << homes.front();
}

// --- the home-LAN rule

TEST(HomeLanRule, Readers)
{
    // The second entry is no network, yet it comes back unchanged: cidrTexts() hands out texts,
    // and overlappingHomeLanRoutes() is where unparsable ones drop out. The server id is the
    // outbound without its "srv-" prefix.
    const std::string config = configWithHomes({"192.168.1.0/24", "not checked"});
    EXPECT_EQ(HomeLanRule::cidrTexts(config), (Texts{"192.168.1.0/24", "not checked"}));
    EXPECT_EQ(HomeLanRule::serverId(config), "home");

    const std::vector<std::string> none{
        "not json",
        "[]",
        R"({"route":[]})",
        R"({"route":{"rules":{}}})",
        R"({"route":{"rules":[1]}})",
        // The bypass rule first: nothing before it.
        R"({"route":{"rules":[{"ip_cidr":["10.0.0.0/8","172.16.0.0/12","192.168.0.0/16","169.254.0.0/16"],)"
        R"("outbound":"direct"}]}})",
        // One range missing: no bypass rule.
        R"({"route":{"rules":[{"ip_cidr":["1.0.0.0/8"],"outbound":"srv-x"},)"
        R"({"ip_cidr":["10.0.0.0/8","172.16.0.0/12","192.168.0.0/16"],"outbound":"direct"}]}})",
    };
    // Both readers must report nothing for each of these shapes, with no exception for broken JSON
    // or a value of the wrong type.
    for (const auto& c : none) {
        EXPECT_TRUE(HomeLanRule::cidrTexts(c).empty()) << c;
        EXPECT_FALSE(HomeLanRule::serverId(c)) << c;
    }
    // The rule stands in the right place but its outbound has no "srv-" prefix, so its networks
    // are still read while no server is named. A configuration already switched to direct looks
    // the same.
    const std::string notServer = R"({"route":{"rules":[{"ip_cidr":["1.0.0.0/8"],"outbound":"direct"},)"
                                  R"({"ip_cidr":["10.0.0.0/8","172.16.0.0/12","192.168.0.0/16","169.254.0.0/16"],)"
                                  R"("outbound":"direct"}]}})";
    EXPECT_EQ(HomeLanRule::cidrTexts(notServer), Texts{"1.0.0.0/8"});
    EXPECT_FALSE(HomeLanRule::serverId(notServer));
}

// --- the decision

TEST(SystemHomeLanRouting, ReasonsTable)
{
    struct Case {
        std::string probe;
        Texts homes;
        std::string reason;
        // The address and port that must be tried, if any.
        std::string tried;
    };
    const std::string noAnswer = "probe TCP endpoint did not answer on physical interface";
    const std::vector<Case> cases{
        {"", {"192.168.1.0/24"}, "probe is empty", ""},
        {"192.168.1.10", {"10.9.0.0/16"}, "no overlapping home LAN", ""},
        {":::", {"192.168.1.0/24"}, "no overlapping home LAN", ""},
        {"nas.home:22", {"192.168.1.0/24"}, "probe address is not IPv4", ""},
        {"192.168.1.300", {"192.168.1.0/24"}, "probe address is not IPv4", ""},
        {"192.168.2.10:22", {"192.168.1.0/24", "192.168.2.0/24"}, noAnswer, ""},
        {"10.1.1.1", {"192.168.1.0/24"}, "probe address is outside configured home LAN", ""},
        {"192.168.1.10:0", {"192.168.1.0/24"}, noAnswer, ""},
        {"192.168.1.10:65536", {"192.168.1.0/24"}, noAnswer, ""},
        {"192.168.1.10:22:1", {"192.168.1.0/24"}, noAnswer, ""},
        {"192.168.1.10:", {"192.168.1.0/24"}, noAnswer, ""},
        {":192.168.1.10", {"192.168.1.0/24"}, noAnswer, ""},
        {"192.168.1.11", {"192.168.1.0/24"}, noAnswer, "192.168.1.11:22"},
        {"192.168.1.10:8443",
         {"192.168.1.0/24"},
         "home server is reachable on physical interface",
         "192.168.1.10:8443"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("probe \"" + c.probe + "\"");
        std::vector<std::string> tries;
        SystemHomeLanRouting routing(LanProbePreferences(std::nullopt),
                                     {[] { return std::vector<IPv4Cidr>{cidr("192.168.1.0/24")}; },
                                      [&](std::uint32_t address, std::uint16_t port) {
                                          tries.push_back(ipv4Text(address) + ":" + std::to_string(port));
                                          return address == 0xC0A8010A;
                                      }});
        const std::string config = configWithHomes(c.homes);
        const HomeLanDecision decision = routing.configForDetectedLocalHomeLan(config, c.probe);
        EXPECT_EQ(decision.reason, c.reason);
        // Comparing the whole list also catches a second attempt, or one made where the probe
        // should have been turned down before connecting.
        EXPECT_EQ(tries, c.tried.empty() ? Texts{} : Texts{c.tried});
        EXPECT_EQ(decision.isLocal, c.reason == "home server is reachable on physical interface");
        if (decision.isLocal) {
            EXPECT_EQ(HomeLanRule::serverId(decision.config), std::nullopt);
            // The search includes the "outbound" key because srv-home must remain in the
            // configuration as the final outbound: only the home LAN goes direct, the other
            // traffic keeps its server.
            EXPECT_EQ(decision.config.find(R"("outbound":"srv-home")"), std::string::npos);
            // The searched text runs from the end of the home rule into the start of the bypass
            // rule, so it matches only if the home rule itself became direct and still stands
            // right before the bypass.
            EXPECT_NE(decision.config.find(R"("outbound":"direct"},{"ip_cidr":["169.254)"), std::string::npos)
                << decision.config;
            EXPECT_NE(decision.config.find(R"("final":"srv-home")"), std::string::npos);
        } else {
            // Without a local home the configuration comes back byte for byte, not parsed and
            // written again.
            EXPECT_EQ(decision.config, config);
        }
    }
}

TEST(SystemHomeLanRouting, OverlapReadsNoInterfacesWithoutHomes)
{
    // The counter shows that the interface list is not asked for when the configuration has no
    // home networks; the empty result alone would not tell, as the function returns no networks
    // anyway.
    int reads = 0;
    SystemHomeLanRouting routing(LanProbePreferences(std::nullopt),
                                 {[&] {
                                      ++reads;
                                      return std::vector<IPv4Cidr>{};
                                  },
                                  [](std::uint32_t, std::uint16_t) { return false; }});
    EXPECT_TRUE(routing.overlappingRoutes("{}").empty());
    EXPECT_EQ(reads, 0);
}

// --- the probe's address

TEST(ProbeEndpoint, ParsedFormOrInvalid)
{
    struct Case {
        std::string probe;
        std::string logged;
    };
    // The logged text is rebuilt from the parsed address and port, which is why +443 comes out as
    // 443. A newline would otherwise start a log line of its own. The two strings with a zero byte
    // give their length, 12 + 1 + 1 = 14 and 12 + 1 + 3 = 16, because a plain literal would end at
    // that byte and look valid.
    const Case cases[] = {
        // valid forms
        {"192.168.1.10", "192.168.1.10"},
        {"192.168.1.10:443", "192.168.1.10:443"},
        {"192.168.1.10:+443", "192.168.1.10:443"},
        {"", "<empty>"},
        // malformed
        {"192.168.1.10:0", "<invalid>"},
        {"192.168.1.10:65536", "<invalid>"},
        {"192.168.1.10:22:22", "<invalid>"},
        {"home.lan:22", "<invalid>"},
        {"192.168.1.10\n[helper] forged", "<invalid>"},
        {std::string("192.168.1.10\0x", 14), "<invalid>"},
        {std::string("192.168.1.10\0:22", 16), "<invalid>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(probeLogText(c.probe), c.logged) << c.probe;
}

// --- reading the probe list out of a preference file

TEST(ProbeListJson, ReadsOnlyTheOneKey)
{
    // The dots belong to the name: this is one flat key of the outermost object, not a path
    // through nested ones.
    const std::string key = "pref.orbvane.selfserver.lan_probes.v1";
    using List = std::optional<std::vector<std::string>>;
    struct Case {
        const char* name;
        std::string json;
        List list;
    };
    // Inside the outer object these arrays reach one level past the bound. The case within the
    // bound strips one pair of brackets, so the object plus kMaxProbeFileDepth - 1 arrays meet it
    // exactly.
    const std::string deep = std::string(kMaxProbeFileDepth, '[') + std::string(kMaxProbeFileDepth, ']');
    // An empty list and no list are different results. The last repeat of the key decides even
    // when it is null, and a fault after the list, such as a missing brace or too deep nesting,
    // discards the list already read. One wrong entry likewise voids all of it.
    const Case cases[] = {
        {"the list among other keys", R"({"a":{"b":[1,{"c":null}]},")" + key + R"(":["x=1","y=2"],"z":true})",
         Texts{"x=1", "y=2"}},
        {"an empty list", R"({")" + key + R"(":[]})", Texts{}},
        {"the last of a repeated key", R"({")" + key + R"(":["old"],")" + key + R"(":["new"]})", Texts{"new"}},
        {"the key nested deeper is another key", R"({"a":{")" + key + R"(":["x"]}})", std::nullopt},
        {"no key", R"({"a":["x"]})", std::nullopt},
        {"a text instead of a list", R"({")" + key + R"(":"x"})", std::nullopt},
        {"an object instead of a list", R"({")" + key + R"(":{"x":"y"}})", std::nullopt},
        {"a number in the list", R"({")" + key + R"(":[1,"x"]})", std::nullopt},
        {"a list in the list", R"({")" + key + R"(":[["x"],"y"]})", std::nullopt},
        {"a later repeat that is no list", R"({")" + key + R"(":["x"],")" + key + R"(":null})", std::nullopt},
        {"a document that is a list", R"([")" + key + R"("])", std::nullopt},
        {"no JSON", R"({")" + key + R"(":["x"])", std::nullopt},
        {"nesting within the bound", R"({")" + key + R"(":["x"],"d":)" + deep.substr(1, deep.size() - 2) + "}",
         Texts{"x"}},
        {"nesting beyond the bound", R"({")" + key + R"(":["x"],"d":)" + deep + "}", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readProbeList(c.json, key), c.list) << c.name;
}

// --- the probe list in the app user's preferences

class LanProbePreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here keeps the test body from running, but TearDown() still runs; _dir is then
        // empty and nothing is removed.
        if (::geteuid() != 0)
            GTEST_SKIP() << "files of another owner need root";
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        _dir = std::filesystem::temp_directory_path() / ("lan-probes-" + std::to_string(::getpid()));
        std::filesystem::create_directories(_dir);
        ::chmod(_dir.c_str(), 0755);
    }
    void TearDown() override { std::filesystem::remove_all(_dir); }

    std::string write(const std::string& name, const std::string& text, uid_t owner = kUser)
    {
        const std::string path = (_dir / name).string();
        // The temporary stream closes at the end of this statement, so the text is on file before
        // the owner changes.
        std::ofstream(path) << text;
        EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
        return path;
    }

    // chown() takes the bare number, so no account with this id has to exist. It only must not be
    // 0, which the preferences treat as no user.
    static constexpr uid_t kUser = 4242;
    std::filesystem::path _dir;
};

TEST_F(LanProbePreferencesTest, Lookup)
{
    // Each entry is an id, an equals sign and the probe. "ab" stands before "a" so that matching
    // only the beginning of an id would return the wrong probe. The first of two entries for "a"
    // wins, and "e=" gives an empty probe, which is not the same as none.
    const std::string path = write("prefs.json", R"({"pref.orbvane.app.locale.v1":"ru",)"
                                                 R"("pref.orbvane.selfserver.lan_probes.v1":)"
                                                 R"(["ab=10.0.0.1:22","a=192.168.1.10:443","a=second","e="]})");
    const LanProbePreferences prefs(kUser, path);
    EXPECT_EQ(prefs.probeFor("a"), "192.168.1.10:443");
    EXPECT_EQ(prefs.probeFor("ab"), "10.0.0.1:22");
    EXPECT_EQ(prefs.probeFor("e"), "");
    EXPECT_EQ(prefs.probeFor("b"), std::nullopt);
    // Root at the console, or nobody: no preferences at all.
    EXPECT_EQ(LanProbePreferences(0, path).probeFor("a"), std::nullopt);
    EXPECT_EQ(LanProbePreferences(std::nullopt, path).probeFor("a"), std::nullopt);
}

TEST_F(LanProbePreferencesTest, FilesRootMustNotRead)
{
    const std::string good = R"({"pref.orbvane.selfserver.lan_probes.v1":["a=192.168.1.10"]})";
    const std::string own = write("own.json", good);
    // This must succeed first: the same text is refused below in other files, which means
    // something only if it can be read from a plain file of the user.
    ASSERT_EQ(LanProbePreferences(kUser, own).probeFor("a"), "192.168.1.10");

    const std::string link = (_dir / "link.json").string();
    std::filesystem::create_symlink(own, link);
    const std::string fifo = (_dir / "fifo.json").string();
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // reader that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // With the right owner, the file's type is the only reason left to refuse it.
    ASSERT_EQ(::chown(fifo.c_str(), kUser, kUser), 0);
    std::string big = R"({"pref.orbvane.selfserver.lan_probes.v1":["a=192.168.1.10"],"pad":")";
    // The padding alone fills the permitted size, so the text around it takes the file over. The
    // list stands in front, where a reader that merely stopped at the limit would already have
    // seen it.
    big += std::string(LanProbePreferences::kMaxFileSize, 'x') + "\"}";
    const std::vector<std::pair<std::string, std::string>> refused{
        {"a link to the user's own file", link},
        {"a FIFO", fifo},
        {"a file of another user", write("other.json", good, kUser + 1)},
        {"a file of root", write("root.json", good, 0)},
        {"a file over 16 MiB", write("big.json", big)},
        {"a list with a non-text entry", write("mixed.json", R"({"pref.orbvane.selfserver.lan_probes.v1":[1,"a=x"]})")},
        {"the key without its prefix", write("bare.json", R"({"orbvane.selfserver.lan_probes.v1":["a=x"]})")},
        {"no JSON object", write("array.json", R"(["a=x"])")},
        {"a missing file", (_dir / "missing.json").string()},
    };
    for (const auto& [what, path] : refused)
        EXPECT_EQ(LanProbePreferences(kUser, path).probeFor("a"), std::nullopt) << what;
}

// A file of the largest size the daemon reads, all nested arrays: only the
// probe list is kept of it, so reading it stays within a small memory
// bound (a tree of it would take hundreds of megabytes).
class LanProbePreferencesDeathTest : public LanProbePreferencesTest {};

TEST_F(LanProbePreferencesDeathTest, NestedFileCostsLittleMoreThanItsSize)
{
    // The opening part is 5 bytes long, so the file has kMaxFileSize - 3 bytes and passes the size
    // check; it is the parser that has to cope with the brackets.
    const std::string path = write("nested.json", "{\"d\":" + std::string(LanProbePreferences::kMaxFileSize - 8, '['));
    const LanProbePreferences prefs(kUser, path);
    // EXPECT_EXIT runs this in a child process, so the lowered limit does not stay with the other
    // tests.
    const auto readWithinBound = [&prefs] {
        std::size_t pages = 0;
        // The first number in statm is the size of the whole address space in pages. The limit
        // allows that plus 128 MiB, so it counts what reading adds and not what the process
        // already had.
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t bound = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (128u << 20);
        const rlimit limit{bound, bound};
        ::setrlimit(RLIMIT_AS, &limit);
        // The brackets are never closed, so no probe is the right answer and gives status 0.
        // _Exit() leaves without running exit handlers or static destructors under the tight
        // limit.
        std::_Exit(prefs.probeFor("a") ? 1 : 0);
    };
    EXPECT_EXIT(readWithinBound(), ::testing::ExitedWithCode(0), "");
}

// The devtool writes the probe through the app's preference store; the
// daemon finds it in that file.
TEST_F(LanProbePreferencesTest, FindsWhatTheAppsStoreWrote)
{
    const std::string path = (_dir / "com.halvoraconnect.app.json").string();
    const std::string devtool = orbvane::test::buildDir() + "/bin/orbvane-devtool";
    PosixCommandRunner runner;
    // One id begins with the other, so the lookup below has to compare whole ids.
    for (const auto& [id, probe] : {std::pair{"home", "192.168.1.10:22"}, std::pair{"homework", "10.0.0.2"}}) {
        const CommandResult result =
            runner.run(devtool, {"--prefs", path, "--keychain", "memory", "selfserver", "set-probe", id, probe});
        ASSERT_TRUE(result.started) << result.error;
        ASSERT_EQ(result.exitStatus, 0) << result.output;
    }
    // The devtool ran as root and left a file owned by root, which the preferences refuse for this
    // user.
    ASSERT_EQ(::chown(path.c_str(), kUser, kUser), 0);
    SystemHomeLanRouting routing(LanProbePreferences(kUser, path));
    // The id comes from the configuration: the rule's outbound srv-home gives "home", and that
    // entry is looked up. Without a home rule there is no id, hence no probe.
    EXPECT_EQ(routing.probeFromPreferences(configWithHomes({"192.168.1.0/24"})), "192.168.1.10:22");
    EXPECT_EQ(routing.probeFromPreferences("{}"), std::nullopt);
}

// --- route commands

TEST(SystemTools, RouteCommandLines)
{
    SystemTools linux;
    // "replace" also succeeds when the route already exists, so adding the same route twice is no
    // error.
    EXPECT_EQ(linux.addTunRoute("192.168.1.0/25", "utun9"),
              (ToolCall{"/usr/sbin/ip", {"-4", "route", "replace", "192.168.1.0/25", "dev", "utun9"}}));
    EXPECT_EQ(linux.deleteTunRoute("192.168.1.0/25", "utun9"),
              (ToolCall{"/usr/sbin/ip", {"-4", "route", "del", "192.168.1.0/25", "dev", "utun9"}}));
    SystemTools mac;
    mac.platform = SystemTools::Platform::MacOS;
    EXPECT_EQ(mac.addTunRoute("192.168.1.0/25", "utun4"),
              (ToolCall{"/sbin/route", {"-n", "add", "-net", "192.168.1.0/25", "-interface", "utun4"}}));
    // The macOS delete names only the network; the interface passed in does not appear in the
    // command.
    EXPECT_EQ(mac.deleteTunRoute("192.168.1.0/25", "utun4"),
              (ToolCall{"/sbin/route", {"-n", "delete", "-net", "192.168.1.0/25"}}));
    const SystemTools stand = SystemTools::fromDir("/tmp/tools");
    EXPECT_EQ(stand.ip, "/tmp/tools/ip");
    EXPECT_EQ(stand.route, "/tmp/tools/route");
    EXPECT_EQ(stand.sysctl, "/tmp/tools/sysctl");
    EXPECT_EQ(stand.ping, "/tmp/tools/ping");
}
