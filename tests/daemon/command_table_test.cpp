#include "daemon/command_table.h"

#include <gtest/gtest.h>

using namespace orbvane::daemon;

namespace {

// The word of the route a request names; empty when none matches.
std::string_view routeWord(std::string_view payload)
{
    const CommandRoute* route = findCommandRoute(payload);
    return route ? route->word : std::string_view();
}

} // namespace

TEST(CommandTable, Matching)
{
    struct Case {
        std::string payload;
        std::string_view word;
    };
    const Case cases[] = {
        // each word
        {"START\nPORT=1", "START"},
        {"BOOTVPNGET", "BOOTVPNGET"},
        {"BOOTVPNSET\n1", "BOOTVPNSET"},
        {"STOP", "STOP"},
        {"STATUS\nATTACH=1", "STATUS"},
        {"GETLOGS", "GETLOGS"},
        {"CLEARLOGS", "CLEARLOGS"},
        {"WGSTART\nPORT=1", "WGSTART"},
        {"WGSTOP", "WGSTOP"},
        {"WGSTATUS", "WGSTATUS"},
        {"WGKEYS", "WGKEYS"},
        {"SRVSTART", "SRVSTART"},
        {"SRVSTOP", "SRVSTOP"},
        {"SRVSTATUS", "SRVSTATUS"},
        {"GENKEYS", "GENKEYS"},
        {"XRAYVERSION", "XRAYVERSION"},
        // case and prefixes
        {"start\nPORT=1", "START"},
        {"StArTing", "START"},
        {"bootvpnget", "BOOTVPNGET"},
        {"BOOTVPNGETX", ""},
        {"BOOTVPNSETX\n1", ""},
        {"STOPPED", "STOP"},
        {"STATUSES", "STATUS"},
        {"GETLOGSALL", "GETLOGS"},
        // letters whose capitals are ASCII
        {"\xC5\xBFtop", "STOP"},     // long s
        {"\xEF\xAC\x86op", "STOP"},  // st ligature
        {"bootvpnget\xC4\xB1", ""},  // dotless i adds an I
        {"statu\xC3\x9F", "STATUS"}, // sharp s is SS
        {"getlog\xC3\x9F", "GETLOGS"},
        {"bootvpn\xC3\x9F"
         "et",
         ""},                // BOOTVPNSSET
        {"\xC3\x9Ftop", ""}, // SSTOP
        {"\xEF\xAC\x86"
         "atus",
         "STATUS"}, // st ligature
        // a capital with a combining mark is not the plain letter
        {"star\xE1\xBA\x97", ""}, // t with diaeresis
        // line feeds before the command word
        {"\n\nSTOP", "STOP"},
        // no match
        {"HELLO", ""},
        {"STAR", ""},
        {" START", ""},
        {"\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(routeWord(c.payload), c.word) << '"' << c.payload << '"';
}

TEST(CommandTable, FirstLine)
{
    EXPECT_EQ(requestFirstLine("\n\nSTOP\nx"), "STOP");
    EXPECT_EQ(requestFirstLine("STATUS"), "STATUS");
    EXPECT_EQ(requestFirstLine("\n\n"), "\n\n");
}
