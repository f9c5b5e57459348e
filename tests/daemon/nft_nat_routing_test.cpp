// The nftables form of the WireGuard server's routing, run through the
// recording tool (the peer test loads it into a real kernel).

#include "daemon/system/nft_nat_routing.h"
#include "daemon/system/posix_command_runner.h"

#include "tests/daemon/support/daemon_test_support.h"
#include "tests/daemon/support/recording_tools.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace orbvane::daemon;
using namespace orbvane::daemon::test;

namespace {

// Declaring the table first lets the delete succeed even when no such table exists, and the full
// declaration then starts from nothing, so loading the script twice does not double the rules. The
// text ends inside the postrouting chain, so each expected script has to add its rule and close
// both the chain and the table.
const std::string kHeader = "table ip orbvane_wg\ndelete table ip orbvane_wg\ntable ip orbvane_wg {\n"
                            "\tchain postrouting {\n"
                            "\t\ttype nat hook postrouting priority srcnat; policy accept;\n";

} // namespace

TEST(NftNatRouting, RuleTexts)
{
    struct Case {
        std::string lan;
        bool allowLan;
        std::string script;
    };
    // This chain is expected only when a LAN is given and access to it is not allowed.
    const std::string dropChain = "\tchain forward {\n"
                                  "\t\ttype filter hook forward priority filter; policy accept;\n"
                                  "\t\tip saddr 10.66.0.0/24 ip daddr 192.168.1.0/24 drop\n"
                                  "\t}\n";
    const Case cases[] = {
        {"", false, kHeader + "\t\tip saddr 10.66.0.0/24 oifname \"eth1\" masquerade\n\t}\n}\n"},
        {"", true, kHeader + "\t\tip saddr 10.66.0.0/24 oifname \"eth1\" masquerade\n\t}\n}\n"},
        {"192.168.1.0/24", true,
         kHeader + "\t\tip saddr 10.66.0.0/24 ip daddr != 192.168.1.0/24 oifname \"eth1\" masquerade\n\t}\n}\n"},
        {"192.168.1.0/24", false,
         kHeader + "\t\tip saddr 10.66.0.0/24 ip daddr != 192.168.1.0/24 oifname \"eth1\" masquerade\n\t}\n" +
             dropChain + "}\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nftRules("10.66.0.0/24", c.lan, c.allowLan, "eth1"), c.script) << c.lan << " " << c.allowLan;
}

TEST(NftNatRouting, ApplyAndClearRunNftAndSysctl)
{
    SupportDir dir;
    RecordingTools tools;
    PosixCommandRunner runner;
    tools.setOutput("ip", "default via 10.0.0.1 dev veth-out proto static metric 100\n");
    // This is the answer to the sysctl read in apply, and so the value that clear must write back
    // later.
    tools.setOutput("sysctl", "0\n");
    NftNatRouting routing(runner, tools.tools(), dir.folder().runFd());
    EXPECT_EQ(routing.apply("10.66.0.0/24", "", false), "");
    // Forwarding is read before it is switched on, since afterwards the old value would be lost.
    // The lines marked with < are what nft received on its standard input, with veth-out taken
    // from the route output above.
    EXPECT_EQ(tools.log(), "sysctl -n net.ipv4.ip_forward\n"
                           "sysctl -w net.ipv4.ip_forward=1\n"
                           "ip -4 route show default\n"
                           "nft -f -\n"
                           "< table ip orbvane_wg\n"
                           "< delete table ip orbvane_wg\n"
                           "< table ip orbvane_wg {\n"
                           "< \tchain postrouting {\n"
                           "< \t\ttype nat hook postrouting priority srcnat; policy accept;\n"
                           "< \t\tip saddr 10.66.0.0/24 oifname \"veth-out\" masquerade\n"
                           "< \t}\n"
                           "< }\n");
    tools.clearLog();
    // A daemon that restarted in between still knows what to put back.
    NftNatRouting afterRestart(runner, tools.tools(), dir.folder().runFd());
    // This object never ran apply, and the log shows no sysctl read, so the 0 it writes comes from
    // what the first object left in the run folder they share.
    afterRestart.clear();
    EXPECT_EQ(tools.log(), "nft delete table ip orbvane_wg\nsysctl -w net.ipv4.ip_forward=0\n");
}

TEST(NftNatRouting, ApplyReportsRulesNftRefused)
{
    SupportDir dir;
    RecordingTools tools;
    PosixCommandRunner runner;
    // Only the first line of the tool's output goes into the error; "more" is left out.
    tools.setOutput("nft", "/dev/stdin:5:20-21: Error: syntax error\nmore\n");
    tools.setExitStatus("nft", 1);
    NftNatRouting routing(runner, tools.tools(), dir.folder().runFd());
    EXPECT_EQ(routing.apply("10.66.0.0/24", "", false),
              "nft exited with status 1: /dev/stdin:5:20-21: Error: syntax error");
    // Removing the program makes the launch itself fail, which is worded differently from a bad
    // exit status. The rest of that message depends on the system, so rfind at position 0 compares
    // just the beginning.
    std::filesystem::remove(tools.folder() + "/nft");
    EXPECT_EQ(routing.apply("10.66.0.0/24", "", false).rfind("nft could not be started: ", 0), 0u);
}

TEST(NftNatRouting, DefaultInterface)
{
    struct Case {
        const char* name;
        std::optional<std::string> ipOutput;
        std::string iface;
    };
    // The name ends up between double quotes in the nft script, so a"b would end the string early
    // and is replaced by the fallback en0. The same fallback serves an empty route list and a
    // missing ip tool.
    const Case cases[] = {
        {"the route's device", "default via 192.168.1.1 dev wlp2s0 proto dhcp metric 600\n", "wlp2s0"},
        {"a device route", "default dev ppp0 scope link\n", "ppp0"},
        {"no default route", "", "en0"},
        {"a name that would leave its quotes", "default dev a\"b\n", "en0"},
        {"no ip tool", std::nullopt, "en0"},
    };
    for (const auto& c : cases) {
        // Every case gets its own tools folder, because the last one deletes ip from it.
        SupportDir dir;
        RecordingTools tools;
        PosixCommandRunner runner;
        if (c.ipOutput)
            tools.setOutput("ip", *c.ipOutput);
        else
            std::filesystem::remove(tools.folder() + "/ip");
        NftNatRouting routing(runner, tools.tools(), dir.folder().runFd());
        EXPECT_EQ(routing.defaultInterface(), c.iface) << c.name;
    }
}
