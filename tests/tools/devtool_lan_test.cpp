/*
 * Checks two network helpers of the devtool: the move of retired relay hosts to their successors,
 * and the sweep of the local network for a peer. The relay names are taken from the built-in
 * table, so the test follows that table when it changes. The sweep is tested by its list of
 * targets and by cases with no network to search. Wrong arguments end with exit code 2.
 */
#include "core/relay/relay_host_table.h"
#include "core/relay/relay_selection.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devtool_runner.h"

#include <QFile>

#include <gtest/gtest.h>

using orbvane::test::runDevtool;
using orbvane::test::TempDir;

TEST(DevtoolRelayHost, MigratesHostsAndUrlsLikeTheApp)
{
    const auto& table = orbvane::RelayHostTable::builtIn();
    // firstKey() and first() belong to the same entry, and the table must not be empty.
    const QString retired = table.successors().firstKey();
    const QString successor = table.successors().first();
    // A retired host without a port gets 8443, one with a port keeps it, and a URL keeps its path.
    // Hosts that the table does not name pass through unchanged.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {retired, successor + ":8443"},
        {retired + ":9000", successor + ":9000"},
        {"relay.other", "relay.other"},
        {"https://" + retired + "/fs/T/", "https://" + successor + ":8443/fs/T/"},
        {"https://relay.other/fs/T/", "https://relay.other/fs/T/"},
    };
    for (const auto& c : cases) {
        const auto result = runDevtool({"relay-host", "migrate", c.in});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, c.out + "\n");
    }
    EXPECT_EQ(runDevtool({"relay-host", "move", "x"}).exitCode, 2);
}

TEST(DevtoolLan, ListsTheSweepTargets)
{
    const auto result =
        runDevtool({"lan", "targets", "--own", "192.168.1.10", "192.168.1.20", "--port", "8080", "8081"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
    // Both own addresses lie in one network, which is listed once: 254 hosts less the 2 own ones
    // is 252, times 2 ports is 504.
    EXPECT_EQ(lines.size(), 504);
    EXPECT_EQ(lines.first(), "192.168.1.1:8080");
    EXPECT_FALSE(lines.contains("192.168.1.10:8080"));
    EXPECT_EQ(runDevtool({"lan", "targets", "--own", "10.0.0.1", "--port", "x"}).exitCode, 2);
    EXPECT_EQ(runDevtool({"lan", "targets", "--port", "80"}).exitCode, 2);
}

TEST(DevtoolLan, SweepsNothingWithoutInterfacesAndRejectsABadList)
{
    auto result = runDevtool({"lan", "sweep", "--token", "T", "--peer", "d2", "--port", "8080"});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "{}\n");

    // Only loopback and link-local: no network to sweep.
    TempDir dir;
    QFile file(dir.filePath("ifs.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([{"name":"lo","addresses":["127.0.0.1"]},{"name":"en0","addresses":["169.254.1.2"]}])");
    // Closing writes the content out before the child process reads the file.
    file.close();
    result =
        runDevtool({"lan", "sweep", "--token", "T", "--peer", "d2", "--port", "8080", "--interfaces", file.fileName()});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "{}\n");

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Valid JSON, but an object where a list of interfaces is expected.
    file.write(R"({"name":"en0"})");
    file.close();
    result =
        runDevtool({"lan", "sweep", "--token", "T", "--peer", "d2", "--port", "8080", "--interfaces", file.fileName()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.err.contains("interfaces")) << result.err.toStdString();
}
