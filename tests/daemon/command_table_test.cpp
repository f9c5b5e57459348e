#include "daemon/command_table.h"

#include <gtest/gtest.h>

using namespace orbvane::daemon;

TEST(CommandTable, Matching)
{
    struct Case {
        std::string payload;
        Command command;
    };
    const Case cases[] = {
        // each word
        {"START\nPORT=1", Command::Start},
        {"BOOTVPNGET", Command::BootVpnGet},
        {"BOOTVPNSET\n1", Command::BootVpnSet},
        {"STOP", Command::Stop},
        {"STATUS\nATTACH=1", Command::Status},
        {"GETLOGS", Command::GetLogs},
        {"CLEARLOGS", Command::ClearLogs},
        {"WGSTART\nPORT=1", Command::WgStart},
        {"WGSTOP", Command::WgStop},
        {"WGSTATUS", Command::WgStatus},
        {"WGKEYS", Command::WgKeys},
        {"SRVSTART", Command::SrvStart},
        {"SRVSTOP", Command::SrvStop},
        {"SRVSTATUS", Command::SrvStatus},
        {"GENKEYS", Command::GenKeys},
        {"XRAYVERSION", Command::XrayVersion},
        // case and prefixes
        {"start\nPORT=1", Command::Start},
        {"StArTing", Command::Start},
        {"bootvpnget", Command::BootVpnGet},
        {"BOOTVPNGETX", Command::Unknown},
        {"BOOTVPNSETX\n1", Command::Unknown},
        {"STOPPED", Command::Stop},
        {"STATUSES", Command::Status},
        {"GETLOGSALL", Command::GetLogs},
        // letters whose capitals are ASCII
        {"\xC5\xBFtop", Command::Stop},           // long s
        {"\xEF\xAC\x86op", Command::Stop},        // st ligature
        {"bootvpnget\xC4\xB1", Command::Unknown}, // dotless i adds an I
        {"statu\xC3\x9F", Command::Status},       // sharp s is SS
        {"getlog\xC3\x9F", Command::GetLogs},
        {"bootvpn\xC3\x9F"
         "et",
         Command::Unknown},                // BOOTVPNSSET
        {"\xC3\x9Ftop", Command::Unknown}, // SSTOP
        {"\xEF\xAC\x86"
         "atus",
         Command::Status}, // st ligature
        // a capital with a combining mark is not the plain letter
        {"star\xE1\xBA\x97", Command::Unknown}, // t with diaeresis
        // line feeds before the command word
        {"\n\nSTOP", Command::Stop},
        // no match
        {"HELLO", Command::Unknown},
        {"STAR", Command::Unknown},
        {" START", Command::Unknown},
        {"\n", Command::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchCommand(c.payload), c.command) << '"' << c.payload << '"';
}

TEST(CommandTable, FirstLine)
{
    EXPECT_EQ(requestFirstLine("\n\nSTOP\nx"), "STOP");
    EXPECT_EQ(requestFirstLine("STATUS"), "STATUS");
    EXPECT_EQ(requestFirstLine("\n\n"), "\n\n");
}
