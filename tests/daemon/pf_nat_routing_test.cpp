// The pf form of the WireGuard server's routing: the anchor's rules, the
// one-time patch of pf.conf and the pfctl and sysctl calls, run through the
// recording tool.

#include "daemon/daemon_log.h"
#include "daemon/pf_conf_patch.h"
#include "daemon/system/pf_nat_routing.h"
#include "daemon/system/posix_command_runner.h"

#include "tests/daemon/support/daemon_test_support.h"
#include "tests/daemon/support/recording_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace orbvane::daemon;
using namespace orbvane::daemon::test;

namespace {

// Holds both kinds of hook the patch looks for, a nat-anchor line and an anchor line, so a fixture
// starts with a file that can be patched.
const std::string kStockPfConf = "scrub-anchor \"com.apple/*\"\n"
                                 "nat-anchor \"com.apple/*\"\n"
                                 "rdr-anchor \"com.apple/*\"\n"
                                 "dummynet-anchor \"com.apple/*\"\n"
                                 "anchor \"com.apple/*\"\n"
                                 "load anchor \"com.apple\" from \"/etc/pf.anchors/com.apple\"\n";

// The pf form over a support folder, with pf.conf and the anchor in a
// folder of their own and the recording tool as every system tool.
struct PfFixture {
    // The folder has to exist before pf.conf is written into it. The canned answers make en7 the
    // default interface and 0 the forwarding value found before the first apply.
    PfFixture()
        : log(dir.folder().runFd(), dir.paths().dataDir()), paths{dir.root() + "/etc/pf.conf",
                                                                  dir.root() + "/etc/pf.anchors/orbvane-wg"},
          routing(runner, tools.tools(), log, dir.folder().runFd(), paths)
    {
        std::filesystem::create_directories(dir.root() + "/etc/pf.anchors");
        std::ofstream(paths.pfConf) << kStockPfConf;
        tools.setOutput("route", "   route to: default\ndestination: default\n  interface: en7\n");
        tools.setOutput("sysctl", "0\n");
    }

    // The whole line has to be equal; a part of it is not enough.
    bool logHas(const std::string& line) const
    {
        const auto lines = log.lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Members are built in this order, whatever the initializer list says: log and paths need dir,
    // and routing takes the runner, the tools, the log and the paths, so it stays last.
    // Destruction runs backwards, so routing goes first.
    SupportDir dir;
    RecordingTools tools;
    DaemonLog log;
    PosixCommandRunner runner;
    PfPaths paths;
    PfNatRouting routing;
};

} // namespace

TEST(PfNatRouting, RuleTexts)
{
    struct Case {
        std::string lan;
        bool allowLan;
        std::string iface;
        std::string rules;
    };
    // An empty LAN gives one nat rule to any destination, whatever allowLan says. With a LAN, the
    // nat rule skips it, and the block rule is added only when access is not allowed. The nat rule
    // stays ahead of the block rule because pf expects translation before filtering, and quick
    // makes the block final, so no later rule can pass the packet.
    const Case cases[] = {
        {"", false, "en0", "nat on en0 inet from 10.66.0.0/24 to any -> (en0)\n"},
        {"", true, "en0", "nat on en0 inet from 10.66.0.0/24 to any -> (en0)\n"},
        {"192.168.1.0/24", true, "en1", "nat on en1 inet from 10.66.0.0/24 to ! 192.168.1.0/24 -> (en1)\n"},
        {"192.168.1.0/24", false, "en1",
         "nat on en1 inet from 10.66.0.0/24 to ! 192.168.1.0/24 -> (en1)\n"
         "block drop quick inet from 10.66.0.0/24 to 192.168.1.0/24\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pfRules("10.66.0.0/24", c.lan, c.allowLan, c.iface), c.rules) << c.lan << " " << c.allowLan;
}

// A patch puts one new line after the last hook of each kind and the load line at the end of the
// file. Any mention of the anchor's name, even in a comment, counts as already patched, and a file
// lacking either kind of hook is left alone.
TEST(PfNatRouting, PfConfPatch)
{
    using Outcome = PfConfPatch::Outcome;
    const std::string load = "load anchor \"orbvane-wg\" from \"/a/orbvane-wg\"\n";
    struct Case {
        const char* name;
        std::string text;
        Outcome outcome;
        std::string patched;
    };
    // In the fourth case the filter hook goes after "anchor a"...
    const Case cases[] = {
        {"stock file", "nat-anchor \"x\"\nanchor \"x\"\nload anchor \"x\" from \"/x\"\n", Outcome::Patched,
         "nat-anchor \"x\"\nnat-anchor \"orbvane-wg\"\nanchor \"x\"\nanchor \"orbvane-wg\"\nload anchor \"x\" from "
         "\"/x\"\n" +
             load},
        {"no final line end gets one", "nat-anchor \"x\"\nanchor \"x\"", Outcome::Patched,
         "nat-anchor \"x\"\nnat-anchor \"orbvane-wg\"\nanchor \"x\"\nanchor \"orbvane-wg\"\n" + load},
        {"indented hooks count, the new lines are not indented", "  nat-anchor a\n\tanchor b\n", Outcome::Patched,
         "  nat-anchor a\nnat-anchor \"orbvane-wg\"\n\tanchor b\nanchor \"orbvane-wg\"\n" + load},
        {"the last of each, filter hook first", "anchor a\nnat-anchor n1\nanchorage b\nnat-anchor n2\nend\n",
         Outcome::Patched,
         "anchor a\nnat-anchor n1\nanchorage b\nanchor \"orbvane-wg\"\nnat-anchor n2\nnat-anchor "
         "\"orbvane-wg\"\nend\n" +
             load},
        {"empty lines are kept", "\nnat-anchor a\n\nanchor b\n\n", Outcome::Patched,
         "\nnat-anchor a\nnat-anchor \"orbvane-wg\"\n\nanchor b\nanchor \"orbvane-wg\"\n\n" + load},
        {"anchor already named", "nat-anchor \"orbvane-wg\"\nanchor a\n", Outcome::AlreadyPatched, ""},
        {"named in a comment only", "# orbvane-wg was here\nnat-anchor a\nanchor b\n", Outcome::AlreadyPatched, ""},
        {"no translation hook", "anchor a\n", Outcome::NoHookLines, ""},
        {"no filter hook", "nat-anchor a\n# anchor b\n", Outcome::NoHookLines, ""},
        {"a commented hook does not count", "# nat-anchor a\nanchor b\n", Outcome::NoHookLines, ""},
        {"empty file", "", Outcome::NoHookLines, ""},
    };
    // The patched text is empty for every outcome but Patched, so a caller has to look at the
    // outcome before writing the text anywhere.
    for (const auto& c : cases) {
        const PfConfPatch patch = patchPfConf(c.text, "orbvane-wg", "/a/orbvane-wg");
        EXPECT_EQ(patch.outcome, c.outcome) << c.name;
        EXPECT_EQ(patch.text, c.patched) << c.name;
    }
}

TEST(PfNatRouting, ApplyLoadsTheRulesAndPatchesPfConfOnce)
{
    PfFixture f;
    // The interface is not passed in; en7 in the expected rules comes from the fixture's route
    // output.
    EXPECT_EQ(f.routing.apply("10.66.0.0/24", "192.168.1.0/24", false), "");
    const std::string rules = "nat on en7 inet from 10.66.0.0/24 to ! 192.168.1.0/24 -> (en7)\n"
                              "block drop quick inet from 10.66.0.0/24 to 192.168.1.0/24\n";
    // The old forwarding value is read before it is overwritten. The main file is loaded once it
    // has been patched, so that its hooks for orbvane-wg are in force, and the rules then go into
    // the anchor through standard input.
    EXPECT_EQ(f.tools.log(), "sysctl -n net.inet.ip.forwarding\n"
                             "sysctl -w net.inet.ip.forwarding=1\n"
                             "route -n get default\n"
                             "pfctl -e\n"
                             "pfctl -f " +
                                 f.paths.pfConf +
                                 "\n"
                                 "pfctl -a orbvane-wg -f -\n"
                                 "< nat on en7 inet from 10.66.0.0/24 to ! 192.168.1.0/24 -> (en7)\n"
                                 "< block drop quick inet from 10.66.0.0/24 to 192.168.1.0/24\n");
    // The anchor's file holds the same rules that went to pfctl, since the load line in pf.conf
    // reads them from there.
    EXPECT_EQ(readFile(f.paths.anchor), rules);
    const std::string patched = readFile(f.paths.pfConf);
    // Both new hooks sit directly after the stock line of their kind.
    EXPECT_NE(patched.find("nat-anchor \"com.apple/*\"\nnat-anchor \"orbvane-wg\"\n"), std::string::npos);
    EXPECT_NE(patched.find("anchor \"com.apple/*\"\nanchor \"orbvane-wg\"\n"), std::string::npos);
    EXPECT_TRUE(patched.ends_with("load anchor \"orbvane-wg\" from \"" + f.paths.anchor + "\"\n"));
    EXPECT_EQ(readFile(f.paths.backup()), kStockPfConf);
    EXPECT_TRUE(f.logHas("[wgserver] в " + f.paths.pfConf +
                         " добавлен якорь orbvane-wg (копия оригинала — pf.conf.orbvane-backup)"));

    // Clear flushes the anchor, empties its file and puts forwarding back.
    f.tools.clearLog();
    // The 0 written back is the value that apply read before turning forwarding on.
    f.routing.clear();
    EXPECT_EQ(f.tools.log(), "pfctl -a orbvane-wg -F all\nsysctl -w net.inet.ip.forwarding=0\n");
    EXPECT_EQ(readFile(f.paths.anchor), "");

    // The hook lines removed by hand: patched again, the first backup kept.
    std::ofstream(f.paths.pfConf) << "nat-anchor a\nanchor b";
    // This pf.conf no longer names the anchor and has no final line feed, so the patch runs again
    // and also ends the last line.
    f.routing.apply("10.66.0.0/24", "", true);
    EXPECT_EQ(readFile(f.paths.pfConf),
              "nat-anchor a\nnat-anchor \"orbvane-wg\"\nanchor b\nanchor \"orbvane-wg\"\nload anchor \"orbvane-wg\" "
              "from \"" +
                  f.paths.anchor + "\"\n");
    // A new backup would hold "nat-anchor a" and "anchor b" and overwrite the only copy of the
    // stock file.
    EXPECT_EQ(readFile(f.paths.backup()), kStockPfConf);
}

TEST(PfNatRouting, ApplyReportsALoadPfctlRefused)
{
    PfFixture f;
    // The recording tool answers every pfctl call this way, whatever its arguments, and apply
    // returns the exit status with the output.
    f.tools.setOutput("pfctl", "pfctl: Syntax error in config file\n");
    f.tools.setExitStatus("pfctl", 1);
    EXPECT_EQ(f.routing.apply("10.66.0.0/24", "", false),
              "pfctl exited with status 1: pfctl: Syntax error in config file");
}

TEST(PfNatRouting, NonstandardPfConfStaysAsItIs)
{
    PfFixture f;
    // With no hook of either kind there is no known place for the new lines, so the file is
    // neither changed nor backed up, and a log line tells the user that NAT may not work.
    std::ofstream(f.paths.pfConf) << "pass all\n";
    f.routing.apply("10.66.0.0/24", "", false);
    EXPECT_EQ(readFile(f.paths.pfConf), "pass all\n");
    EXPECT_FALSE(std::filesystem::exists(f.paths.backup()));
    EXPECT_TRUE(f.logHas("[wgserver] pf.conf нестандартный — якорь не добавлен, NAT может не работать"));
    // The rules still reach the anchor directly.
    EXPECT_NE(f.tools.log().find("pfctl -a orbvane-wg -f -\n< nat on en7 inet from 10.66.0.0/24 to any -> (en7)\n"),
              std::string::npos);
}

TEST(PfNatRouting, DefaultInterface)
{
    struct Case {
        const char* name;
        std::optional<std::string> routeOutput;
        std::string iface;
    };
    // The first interface line wins, so en3 is chosen over en4. Output without such a line, no
    // output and a missing tool all lead to en0.
    const Case cases[] = {
        {"the interface line", "   route to: default\n  interface: en3\n      flags: <UP>\n", "en3"},
        {"the first of two", "interface: en3\ninterface: en4\n", "en3"},
        {"no default route", "route: writing to routing socket: not in table\n", "en0"},
        {"no output", "", "en0"},
        {"no route tool", std::nullopt, "en0"},
    };
    for (const auto& c : cases) {
        // The fixture already answers route with en7, so each case has to replace that answer or
        // remove the tool.
        PfFixture f;
        if (c.routeOutput)
            f.tools.setOutput("route", *c.routeOutput);
        else
            std::filesystem::remove(f.tools.folder() + "/route");
        EXPECT_EQ(f.routing.defaultInterface(), c.iface) << c.name;
    }
}

TEST(PfNatRouting, ForwardingReturnsToWhatItWasAndOnlyAfterAnApply)
{
    PfFixture f;
    // Nothing applied: forwarding is not touched.
    f.routing.clear();
    // With no saved value there is nothing to put back; the anchor is flushed all the same.
    EXPECT_EQ(f.tools.log(), "pfctl -a orbvane-wg -F all\n");

    // Already on before the server: stays on after it.
    f.tools.setOutput("sysctl", "1\n");
    f.routing.apply("10.66.0.0/24", "", false);
    // From here a fresh read would return nothing, so the 1 expected below can only be the value
    // kept from the first apply.
    f.tools.setOutput("sysctl", "");
    // A second apply (a restart) keeps the value first seen.
    f.routing.apply("10.66.0.0/24", "", false);
    f.tools.clearLog();
    f.routing.clear();
    // The value is written back even though it was already 1: clear restores what was saved
    // without comparing.
    EXPECT_EQ(f.tools.log(), "pfctl -a orbvane-wg -F all\nsysctl -w net.inet.ip.forwarding=1\n");
    f.tools.clearLog();
    // The first clear used up the saved value, so a second one flushes the anchor and leaves
    // forwarding alone.
    f.routing.clear();
    EXPECT_EQ(f.tools.log(), "pfctl -a orbvane-wg -F all\n");
}
