/*
 * Checks how a gateway's MAC address is found by running system tools, without launching any. Each
 * test queues the tool results in the order they will be asked for, then calls gatewayMac or
 * resolvedMac and compares the returned address. Where the path matters, the recorded command
 * lines are compared too: a table lookup, and, if that gives no address, one ping and a second
 * lookup. The order of the queued answers therefore has to follow the order of the calls.
 */
#include "daemon/system/command_runner.h"
#include "daemon/system/linux_network_probe.h"

#include <gtest/gtest.h>

#include <deque>

using namespace orbvane::daemon;

namespace {

// Answers each call with the next scripted result and records the calls.
class ScriptedRunner : public CommandRunner {
public:
    CommandResult run(const std::string& path, const std::vector<std::string>& args,
                      const std::optional<std::string>& = std::nullopt) override
    {
        std::vector<std::string> call{path};
        call.insert(call.end(), args.begin(), args.end());
        calls.push_back(call);
        // With the script used up, a call yields exit status 1 and no output, which the lookup
        // treats as a failure, so a test that expects no address may queue nothing.
        if (answers.empty())
            return {true, 1, "", ""};
        CommandResult next = answers.front();
        answers.pop_front();
        return next;
    }

    std::deque<CommandResult> answers;
    std::vector<std::vector<std::string>> calls;
};

CommandResult printed(const std::string& output, int status = 0)
{
    return {true, status, output, ""};
}

using ToolCallList = std::vector<std::vector<std::string>>;

} // namespace

TEST(GatewayMac, FromTheNeighbourTableAtOnce)
{
    ScriptedRunner runner;
    // The table prints mixed case and the result is lower case. A hit on the first read must end
    // the search, hence the single recorded call.
    runner.answers = {printed("192.168.1.1 lladdr AA:bb:CC:00:11:22 REACHABLE\n")};
    EXPECT_EQ(gatewayMac(runner, SystemTools{}, "192.168.1.1", "eth0", {"192.168.1.5/24"}), "aa:bb:cc:00:11:22");
    EXPECT_EQ(runner.calls, (ToolCallList{{"/usr/sbin/ip", "neigh", "show", "192.168.1.1", "dev", "eth0"}}));
}

TEST(GatewayMac, UnknownGatewayIsPingedOnceAndReadAgain)
{
    ScriptedRunner runner;
    // The ping exits with status 1 and the table is still read again: what counts is the entry the
    // ping leaves behind, not its reply.
    runner.answers = {printed("192.168.1.1 INCOMPLETE\n"), printed("", 1),
                      printed("192.168.1.1 lladdr 00:11:22:33:44:55 STALE\n")};
    EXPECT_EQ(gatewayMac(runner, SystemTools{}, "192.168.1.1", "eth0", {"192.168.1.5/24", "10.0.0.5/8"}),
              "00:11:22:33:44:55");
    EXPECT_EQ(runner.calls,
              (ToolCallList{{"/usr/sbin/ip", "neigh", "show", "192.168.1.1", "dev", "eth0"},
                            {"/usr/bin/ping", "-n", "-c", "1", "-I", "192.168.1.5", "-W", "1", "192.168.1.1"},
                            {"/usr/sbin/ip", "neigh", "show", "192.168.1.1", "dev", "eth0"}}));

    // No address of its own: nothing to ping from.
    ScriptedRunner bare;
    EXPECT_EQ(gatewayMac(bare, SystemTools{}, "192.168.1.1", "eth0", {}), std::nullopt);
    // The one call is the failed table read; neither a ping nor a second read follows it.
    EXPECT_EQ(bare.calls.size(), 1u);
}

TEST(GatewayMac, MacOSCommandLinesAndPattern)
{
    SystemTools mac;
    mac.platform = SystemTools::Platform::MacOS;
    ScriptedRunner runner;
    // The single-digit octets of the first answer do not match the pattern, so the ping and the
    // second read follow.
    runner.answers = {printed("? (192.168.1.1) at 0:1:2:3:4:5 on en0 ifscope [ethernet]\n"), printed(""),
                      printed("? (192.168.1.1) at aa:bb:cc:dd:ee:0f on en0 ifscope [ethernet]\n"
                              "? (192.168.1.1) at 11:22:33:44:55:66 on en0.1 ifscope [ethernet]\n")};
    EXPECT_EQ(gatewayMac(runner, mac, "192.168.1.1", "en0", {"192.168.1.5/24"}), "aa:bb:cc:dd:ee:0f");
    // The macOS ping takes its source address with -S and its wait in milliseconds, so 1000 here
    // equals the 1 second given on Linux.
    EXPECT_EQ(runner.calls,
              (ToolCallList{{"/usr/sbin/arp", "-n", "192.168.1.1"},
                            {"/usr/bin/ping", "-n", "-c", "1", "-S", "192.168.1.5", "-W", "1000", "192.168.1.1"},
                            {"/usr/sbin/arp", "-n", "192.168.1.1"}}));
    // The interface name is matched literally, dots included.
    ScriptedRunner other;
    // An unescaped dot in en0.1 would match the x of en0x1. The capitals in AT and ON show that
    // case is ignored.
    other.answers = {printed("? (10.0.0.1) AT 11:22:33:44:55:66 ON en0x1 ifscope\n")};
    EXPECT_EQ(resolvedMac(other, mac.neighbourLookup("10.0.0.1", "en0.1"), mac.neighbourPattern("en0.1")),
              std::nullopt);
    other.answers = {printed("? (10.0.0.1) AT 11:22:33:44:55:66 ON en0.1 ifscope\n")};
    EXPECT_EQ(resolvedMac(other, mac.neighbourLookup("10.0.0.1", "en0.1"), mac.neighbourPattern("en0.1")),
              "11:22:33:44:55:66");
}

TEST(GatewayMac, FailedToolOrUnreadableOutputIsNone)
{
    const SystemTools tools;
    const ToolCall call = tools.neighbourLookup("192.168.1.1", "eth0");
    const std::string pattern = tools.neighbourPattern("eth0");
    // In order: a tool that did not run, a good address with exit status 2, a good address
    // followed by a byte that is not UTF-8, and an address of five octets.
    for (const CommandResult& answer :
         {CommandResult{false, -1, "", "not found"}, printed("192.168.1.1 lladdr aa:bb:cc:dd:ee:ff\n", 2),
          printed("192.168.1.1 lladdr aa:bb:cc:dd:ee:ff \xff\n"), printed("192.168.1.1 lladdr aa:bb:cc:dd:ee\n")}) {
        ScriptedRunner runner;
        runner.answers = {answer};
        EXPECT_EQ(resolvedMac(runner, call, pattern), std::nullopt) << answer.output;
    }
    ScriptedRunner runner;
    // A pattern that does not compile as a regular expression gives no address instead of an
    // exception.
    runner.answers = {printed("x")};
    EXPECT_EQ(resolvedMac(runner, call, "(unclosed"), std::nullopt);
}
