/*
 * Drives routing and self-server commands one after another against a preference file and compares
 * the printed text exactly. The fixture puts the same --prefs path before each command, so what
 * one process writes is read by the next. Some tests write that file first to control the stored
 * value.
 */
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devtool_runner.h"

#include <gtest/gtest.h>

using orbvane::test::runDevtool;

namespace {

class DevtoolRouting : public ::testing::Test {
protected:
    QString line(QStringList args)
    {
        args = QStringList{"--prefs", dir.filePath("prefs.json"), "--keychain", "memory"} + args;
        const auto result = runDevtool(args);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        return result.out.trimmed();
    }
    orbvane::test::TempDir dir;
};

TEST_F(DevtoolRouting, DeadMarkIsListedUntilItsWindowEnds)
{
    line({"--now", "1000000", "dead", "mark", "s1"});
    line({"--now", "1000000", "dead", "mark", "s2"});
    line({"--now", "1000001", "dead", "clear", "s2"});
    // The mark was set at 1000000, so it is still listed after 1800000 and gone one unit later. s2
    // is absent because it was cleared, not because its window ended.
    EXPECT_EQ(line({"--now", "2800000", "dead", "list"}), QStringLiteral(R"(["s1"])"));
    EXPECT_EQ(line({"--now", "2800001", "dead", "list"}), QStringLiteral("[]"));
}

TEST_F(DevtoolRouting, ForceTunnelFallsBackToTheBuiltInList)
{
    const auto builtin = line({"force-tunnel", "get"});
    EXPECT_TRUE(builtin.startsWith(R"(["google.com",)")) << builtin.toStdString();
    EXPECT_TRUE(builtin.contains(R"("149.154.160.0/20")"));
    line({"force-tunnel", "set", " example.org ", ""});
    // Surrounding spaces are trimmed and the blank entry is dropped before storing.
    EXPECT_EQ(line({"force-tunnel", "get"}), QStringLiteral(R"(["example.org"])"));
    // Setting no entries removes the custom list, so the next read gives the built-in one again.
    line({"force-tunnel", "set"});
    EXPECT_EQ(line({"force-tunnel", "get"}), builtin);
}

TEST_F(DevtoolRouting, RuDomainsAddAndRemove)
{
    line({"ru-domains", "set-server", " Yandex.RU", "ok.ru"});
    line({"ru-domains", "remove", "OK.ru"});
    line({"ru-domains", "add", "VK.com"});
    // Names are trimmed and lower-cased, so "OK.ru" removes "ok.ru". The added name goes to the
    // end, and the removed one is kept in a list of its own.
    EXPECT_EQ(line({"ru-domains", "effective"}), QStringLiteral(R"(["yandex.ru","vk.com"])"));
    EXPECT_EQ(line({"ru-domains", "removed"}), QStringLiteral(R"(["ok.ru"])"));
}

TEST_F(DevtoolRouting, ProbeListSkipsMalformedEntries)
{
    dir.write("prefs.json",
              R"({"pref.orbvane.selfserver.lan_probes.v1": ["a=192.168.1.10:22", "b", "=x", "c=10.0.0.5:8080=y"]})");
    EXPECT_EQ(line({"selfserver", "lan-probes"}), QStringLiteral(R"({"a":"192.168.1.10:22","c":"10.0.0.5:8080=y"})"));
    line({"selfserver", "set-probe", "b", "10.1.1.1:22"});
    // Saving writes back the parsed entries, so the malformed ones are gone from the file and the
    // new probe is last.
    EXPECT_EQ(line({"prefs", "get", "orbvane.selfserver.lan_probes.v1"}),
              QStringLiteral(R"(["a=192.168.1.10:22","c=10.0.0.5:8080=y","b=10.1.1.1:22"])"));
}

TEST_F(DevtoolRouting, NextPeerReadsTheStoredRecord)
{
    // With a keychain that forgets at exit, the record stays in the file.
    dir.write("prefs.json", R"({"pref.orbvane.selfserver.wg_params.v1": )"
                            R"("{\"peers\":[{\"address\":\"10.66.0.2\"},{\"address\":\"10.66.0.4\"}]}"})");
    // The gap between .2 and .4 is filled before a higher address is used.
    EXPECT_EQ(line({"selfserver", "next-peer"}), QStringLiteral("10.66.0.3"));
}

} // namespace
