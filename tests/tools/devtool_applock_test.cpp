// `applock run` as a script uses it: the lock on a manual clock, its
// guessing limit and what a restart keeps, and a keychain out of reach.
#include "tests/support/file_mode.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devtool_runner.h"

#include <QFileInfo>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using orbvane::test::runDevtool;
using Json = nlohmann::json;

namespace {

// The JSON lines of one run, one per step.
std::vector<Json> steps(const QStringList& args,
                        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    const auto result = runDevtool(args, {}, env);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    std::vector<Json> lines;
    for (const QString& line : result.out.split(u'\n', Qt::SkipEmptyParts))
        lines.push_back(Json::parse(line.toStdString()));
    return lines;
}

} // namespace

TEST(DevtoolAppLock, TenWrongPinsMakeTheRightOneWaitPastARestartUntilTheClockPassesTheWait)
{
    orbvane::test::TempDir dir;
    QStringList args{"--keychain", "memory",  "--prefs", dir.filePath("prefs.json"),
                     "--now",      "1000000", "applock", "run",
                     "load",       "set-pin", "1234",    "lock"};
    for (int i = 0; i < 10; ++i)
        args << "unlock"
             << "0000";
    args << "unlock"
         << "1234"
         << "restart"
         << "advance"
         << "29999"
         << "unlock"
         << "1234"
         << "advance"
         << "1"
         << "unlock"
         << "1234";
    const auto lines = steps(args);
    ASSERT_EQ(lines.size(), 19u);

    // From the fifth wrong PIN on the next one waits; what is typed then is
    // not even compared, so the count stops at five.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lines[3 + i]["waitMs"], 0) << i;
    EXPECT_EQ(lines[7]["waitMs"], 30000);
    EXPECT_EQ(lines[12]["wrongPins"], 5);
    EXPECT_EQ(lines[13]["step"], "unlock");
    EXPECT_EQ(lines[13]["result"], false);
    EXPECT_EQ(lines[13]["locked"], true);

    EXPECT_EQ(lines[14]["step"], "restart");
    EXPECT_EQ(lines[14]["locked"], true);
    EXPECT_EQ(lines[14]["wrongPins"], 5);
    EXPECT_EQ(lines[14]["waitMs"], 30000);

    EXPECT_EQ(lines[16]["result"], false) << "1 ms of the wait is left";
    EXPECT_EQ(lines[16]["waitMs"], 1);
    EXPECT_EQ(lines[18]["step"], "unlock");
    EXPECT_EQ(lines[18]["result"], true);
    EXPECT_EQ(lines[18]["locked"], false);
    EXPECT_EQ(lines[18]["wrongPins"], 0);
    EXPECT_EQ(lines[18]["waitMs"], 0);
}

// No session bus: the system keychain cannot be reached, so secrets go to
// the private file; a lock with no PIN ever set opens, and a PIN set then
// is kept in the file and locks the next start.
TEST(DevtoolAppLock, WithoutASessionBusTheLockOpensAndKeepsAPinInThePrivateFile)
{
    orbvane::test::TempDir dir;
    auto env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath("data"));
    env.insert(QStringLiteral("HOME"), dir.path());
    const auto lines = steps({"--keychain", "system", "--prefs", dir.filePath("prefs.json"), "applock", "run", "load",
                              "set-pin", "1234", "restart"},
                             env);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["loadFailed"], false);
    EXPECT_EQ(lines[0]["blocksApp"], false);
    EXPECT_EQ(lines[1]["hasPin"], true);
    EXPECT_EQ(lines[2]["locked"], true);
    EXPECT_EQ(lines[2]["loadFailure"], "none");
    const QString file = dir.filePath("data/halvora-connect/secrets/items.json");
    EXPECT_EQ(orbvane::test::fileMode(file), 0600);
    EXPECT_EQ(orbvane::test::fileMode(QFileInfo(file).path()), 0700);
}
