// The file-server panels through the devtool: the plain rules, and the relay
// picker and the ignore-rules editor driven from stdin, the picker against
// the fake account server (tests/support/fake_account_server.py).
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"
#include "tests/tools/devtool_runner.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using orbvane::test::runDevtool;

namespace {

using Json = nlohmann::ordered_json;

// One JSON value per printed line, in the order of the commands, so tests can address an answer by
// its index.
QList<Json> panelLines(const QString& out)
{
    QList<Json> lines;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
        lines.append(Json::parse(line.toStdString()));
    return lines;
}

// The preference file is shared by the runs of a test, so the slot id read in one run still holds
// in the next. The account server runs only where a test starts it.
class DevtoolPanel : public ::testing::Test {
protected:
    // INPUT is the whole stdin script; the plain commands leave it empty.
    orbvane::test::DevtoolResult devtool(const QStringList& args, const QByteArray& input = {})
    {
        return runDevtool(QStringList{"--prefs", dir.filePath("prefs.json"), "--keychain", "memory"} + args, input);
    }

    // Writes the rules first, since the server gets their path when it starts. It picks a free
    // port and prints "ready PORT"; base is usable only after that.
    void startAccountServer(const QByteArray& rules)
    {
        dir.write("rules.json", rules);
        const QString script = QString::fromStdString(orbvane::test::testsDir() + "/support/fake_account_server.py");
        server.start("python3",
                     {script, "--port", "0", "--log", dir.filePath("req.log"), "--rules", dir.filePath("rules.json")});
        ASSERT_TRUE(server.waitForReadyRead(60000)) << server.readAllStandardError().toStdString();
        const QList<QByteArray> ready = server.readLine().trimmed().split(' ');
        ASSERT_EQ(ready.value(0), "ready");
        base = QStringLiteral("http://127.0.0.1:%1").arg(ready.value(1).toInt());
    }

    // The requests that the fake server has logged so far, oldest first. Without a log file the
    // list is empty, which a caller's check on the size then catches.
    QList<Json> requests() const
    {
        QList<Json> lines;
        QFile log(dir.filePath("req.log"));
        if (!log.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                lines.append(Json::parse(line.toStdString()));
        return lines;
    }

    void TearDown() override
    {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            server.waitForFinished(5000);
        }
    }

    // Outlives the server, which is declared after it and keeps its log in this folder.
    orbvane::test::TempDir dir;
    QProcess server;
    QString base;
};

TEST_F(DevtoolPanel, PlainRulesPrintOneLineEach)
{
    // 1536 bytes are 1.5 units of 1024, and zero is printed without a unit. A retention of 7 is
    // shown as 3 and an auto-off of 45 as 0, while 30 and 120 stay. In the URL the password's ":"
    // and "@" are escaped, as they would otherwise read as separators.
    const struct {
        QStringList args;
        const char* out;
    } cases[] = {
        {{"fmt-trash-size", "1536"}, "1.5 КБ\n"},
        {{"fmt-trash-size", "0"}, "0\n"},
        {{"retention-shown", "7"}, "3\n"},
        {{"retention-shown", "30"}, "30\n"},
        {{"auto-off-value", "45"}, "0\n"},
        {{"auto-off-value", "120"}, "120\n"},
        {{"cred-url", "https://h/fs/t/", "me", "p:w@d"}, "https://me:p%3Aw%40d@h/fs/t/\n"},
    };
    for (const auto& c : cases) {
        const auto result = devtool(QStringList{"panel"} + c.args);
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, QString::fromUtf8(c.out)) << c.args.join(' ').toStdString();
    }
    // Only the number and the length of the passwords are checked, not their content.
    const auto passwords = devtool({"panel", "gen-password", "--count", "3"});
    const QStringList lines = passwords.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    for (const QString& line : lines)
        EXPECT_EQ(line.size(), 16);
}

TEST_F(DevtoolPanel, SharePathsNormaliseSlashes)
{
    // "//r/F" is the root once slashes are evened out, and "/r/F//a/" is "a" inside it. "/r/Fa"
    // only begins with the same letters and is outside. The path is echoed as it was given.
    const auto result = devtool({"panel", "share-paths", "--root", "/r/F/", "//r/F", "/r/F//a/", "/r/Fa"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QList<Json> lines = panelLines(result.out);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], (Json{{"path", "//r/F"}, {"isRoot", true}, {"subpath", ""}, {"label", "My folder"}}));
    EXPECT_EQ(lines[1], (Json{{"path", "/r/F//a/"}, {"isRoot", false}, {"subpath", "a"}, {"label", "a"}}));
    // Null means outside the root; the root itself has an empty subpath.
    EXPECT_EQ(lines[2]["subpath"], nullptr);
}

TEST_F(DevtoolPanel, RelayPickerShowsTheStoredListFirstAndConfirmsEvenWhenTheServerRefuses)
{
    // The id is needed before the server starts, because the rule for the POST has it in its path.
    const auto slot = devtool({"slots", "active"});
    ASSERT_EQ(slot.exitCode, 0) << slot.err.toStdString();
    const std::string id = slot.out.trimmed().toStdString();
    // The list is held back for 1.5 s so that the first "state" is answered before it arrives.
    // Saving the choice is answered with a 500.
    startAccountServer(QByteArray::fromStdString(
        Json{{"GET /app/fs-relays",
              {{"delayMs", 1500}, {"body", Json::array({{{"host", "r1.example:443"}}, {{"host", "r2.example:443"}}})}}},
             {"POST /app/account/" + id + "/fs-settings", {{"status", 500}, {"body", {{"detail", "down"}}}}}}
            .dump()));
    const auto result = devtool({"panel", "drive", "relays", "--api-bases", base + "," + base},
                                "state\nwait 5000\nstate\nchoose r2.example:443\nquit\n");
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QList<Json> lines = panelLines(result.out);
    ASSERT_EQ(lines.size(), 4) << result.out.toStdString();
    const auto hasR2 = [](const Json& line) {
        const auto hosts = line["hosts"].get<std::vector<std::string>>();
        return std::count(hosts.begin(), hosts.end(), "r2.example:443");
    };
    // The stored list at once, the account's list once it answered.
    EXPECT_EQ(hasR2(lines[0]), 0) << lines[0].dump();
    EXPECT_EQ(hasR2(lines[2]), 1) << lines[2].dump();
    // The picker closes and confirms although the server answered the save with an error.
    EXPECT_EQ(lines[3]["closed"], true);
    EXPECT_EQ(lines[3]["snack"], "Server saved: r2.example:443");
    EXPECT_EQ(lines[3]["checked"], "r2.example:443");
    QList<Json> posts;
    for (const Json& request : requests())
        if (request["method"] == "POST")
            posts.append(request);
    // Exactly one request: the refused save is not sent again.
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0]["path"], "/app/account/" + id + "/fs-settings");
    // The log keeps the body as text, so it is parsed a second time to compare it as JSON.
    EXPECT_EQ(Json::parse(posts[0]["body"].get<std::string>()), (Json{{"preferred_fs_relay", "r2.example:443"}}));
}

TEST_F(DevtoolPanel, IgnoreRulesAreSavedWithAFinalLineBreak)
{
    QDir().mkpath(dir.filePath("root"));
    // Without a root there is no folder to keep rules in, and the editor says so.
    const auto none = devtool({"panel", "drive", "ignore"}, "state\nquit\n");
    ASSERT_EQ(none.exitCode, 0) << none.err.toStdString();
    EXPECT_EQ(panelLines(none.out).value(0)["noFolder"], true) << none.out.toStdString();
    // The script holds a backslash and an "n", not a real line break, which would end the command;
    // the saved file shows them turned into one.
    const auto result =
        devtool({"panel", "drive", "ignore", "--root", dir.filePath("root")}, "type \"*.tmp\\n/cache\"\nsave\nquit\n");
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QList<Json> lines = panelLines(result.out);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1]["snack"], "Rules saved");
    // The final line break was not typed; saving adds it.
    EXPECT_EQ(dir.read("root/.stignore"), "*.tmp\n/cache\n");
}

} // namespace
