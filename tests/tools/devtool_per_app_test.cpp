// The per-app routing and split-tunnelling devtool commands: one JSON line
// each, over --prefs and a scripted runner.
#include "tests/support/temp_dir.h"
#include "tests/tools/devtool_runner.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using orbvane::test::runDevtool;
using PerAppJson = nlohmann::ordered_json;

// Each command is a separate process, so a stored choice reaches the next command through the
// --prefs file in the test's temporary folder. The order of commands within a test therefore
// matters.
class DevtoolPerApp : public ::testing::Test {
protected:
    // Must stay above the path members: members are initialised in declaration order, and their
    // initialisers call dir.filePath().
    orbvane::test::TempDir dir;
    QString prefs = dir.filePath("prefs.json");
    QString runner = dir.filePath("runner.json");
    QString calls = dir.filePath("calls.txt");

    void SetUp() override
    {
        // zeal, anki and gimp run; "Add from computer" picks Krita.
        QFile script(runner);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Answers are keyed by method name. The file is flushed and closed when the QFile goes out
        // of scope at the end of SetUp, before a command reads it.
        script.write(R"({"getInstalledApps": {"value": [)"
                     R"({"packageName": "zeal", "appName": "Zeal", "uid": 11},)"
                     R"({"packageName": "anki", "appName": "Anki", "uid": 12},)"
                     R"({"packageName": "gimp", "appName": "GIMP", "uid": 13}]},)"
                     R"("pickAppFromDisk": {"value": {"packageName": "krita", "appName": "Krita", "uid": 0}}})");
    }
    orbvane::test::DevtoolResult run(QStringList args)
    {
        args = QStringList{"--keychain", "memory", "--prefs", prefs} + args;
        return runDevtool(args);
    }
    PerAppJson line(const QStringList& args)
    {
        const orbvane::test::DevtoolResult result = run(args);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        // With exceptions turned off, malformed output becomes a discarded JSON value instead of
        // throwing here.
        return PerAppJson::parse(result.out.toStdString(), nullptr, false);
    }
};

TEST_F(DevtoolPerApp, RulesSortTheListAndAChoiceStoresItsRule)
{
    const PerAppJson added = line({"servers", "add", "vless://u@fra.example.com:443?security=tls#Frankfurt"});
    const QString id = QString::fromStdString(added["id"].get<std::string>());
    // The uids 1 and 2 differ from the scripted 11 and 12, yet the list below still shows both
    // rules, so an app is matched to its rule by package name.
    line({"per-app", "set", "zeal", "block", "--uid", "1", "--fake-runner", runner});
    line({"per-app", "set", "anki", "srv:" + id, "--uid", "2", "--fake-runner", runner});

    const PerAppJson list = line({"per-app", "list", "--fake-runner", runner, "--calls", calls});
    EXPECT_EQ(list["state"], "list");
    EXPECT_TRUE(list["text"].is_null());
    ASSERT_EQ(list["rows"].size(), 3u);
    // The two apps with a rule come before gimp, which has none. Between themselves they keep the
    // order the runner reported, which is not alphabetical.
    EXPECT_EQ(list["rows"][0]["packageName"], "zeal");
    EXPECT_EQ(list["rows"][0]["value"], "block");
    EXPECT_EQ(list["rows"][1]["packageName"], "anki");
    EXPECT_EQ(list["rows"][1]["value"], "srv:" + id.toStdString());
    EXPECT_EQ(list["rows"][2]["packageName"], "gimp");
    EXPECT_EQ(list["rows"][2]["subtitle"], "gimp • UID 13");
    // A row offers three fixed choices and then the stored server, written as "srv:" plus its id,
    // the same form that the set command takes.
    EXPECT_EQ(list["rows"][2]["items"],
              PerAppJson::parse(R"(["default","direct","block","srv:)" + id.toStdString() + R"("])"));
    QFile called(calls);
    ASSERT_TRUE(called.open(QIODevice::ReadOnly));
    // Without --system the app list is requested with includeSystem set to false.
    EXPECT_TRUE(called.readAll().contains(R"({"method":"getInstalledApps","args":{"includeSystem":false}})"));

    const PerAppJson stored = line({"per-app", "set", "gimp", "direct", "--uid", "7", "--fake-runner", runner});
    // The new rule is appended after the two set earlier, so it is the last element. Its uid is
    // the 7 given on the command line, not the scripted 13, and a direct target carries no server
    // id.
    EXPECT_EQ(stored.back(), PerAppJson::parse(R"({"packageName":"gimp","uid":7,"target":"direct","serverId":null})"));
    // A search without a match puts a message in "text", which was null for the filled list, and
    // leaves "rows" as an empty array.
    const PerAppJson searched = line({"per-app", "list", "--fake-runner", runner, "--search", "NOPE", "--system"});
    EXPECT_EQ(searched["text"], "Nothing found");
    EXPECT_EQ(searched["rows"], PerAppJson::array());
}

TEST_F(DevtoolPerApp, SplitTunnelChangesAndThePickersDoneAndDismiss)
{
    const PerAppJson enabled = line({"split-tunnel", "enable", "true", "--fake-runner", runner});
    // Enabling works before an app is chosen: the count is 0, and "clear" stays false until the
    // list has entries.
    EXPECT_EQ(enabled["status"], "Active: 0 apps");
    EXPECT_EQ(enabled["empty"], "Choose the apps that should bypass the VPN");
    EXPECT_EQ(enabled["clear"], false);

    // --done writes the ticked packages in tick order, so anki comes before zeal although the
    // runner reports zeal first.
    const PerAppJson picked =
        line({"split-tunnel", "picker", "--fake-runner", runner, "--tick", "anki", "--tick", "zeal", "--done"});
    EXPECT_EQ(picked["stored"], PerAppJson::parse(R"(["anki","zeal"])"));
    EXPECT_EQ(picked["selected"], "Selected: 2");

    // The steps run in the order given: the disk pick lands first in the list.
    const PerAppJson dismissed =
        line({"split-tunnel", "picker", "--fake-runner", runner, "--pick-from-disk", "--search", "KRI", "--dismiss"});
    // "KRI" finds Krita regardless of case, and the app picked from disk arrives already ticked.
    EXPECT_EQ(dismissed["rows"], PerAppJson::parse(R"([{"packageName":"krita","appName":"Krita","checked":true}])"));
    // Dismissing drops the tick on krita, so the list stored by the earlier --done is unchanged.
    EXPECT_EQ(dismissed["stored"], PerAppJson::parse(R"(["anki","zeal"])"));

    // Changing the mode keeps the chosen packages; the hint shown for an empty list does change,
    // as the check after the list is emptied shows.
    const PerAppJson mode = line({"split-tunnel", "mode", "include", "--fake-runner", runner});
    EXPECT_EQ(mode["packages"], PerAppJson::parse(R"(["anki","zeal"])"));
    EXPECT_EQ(mode["header"], "Apps (2)");
    EXPECT_EQ(mode["clear"], true);
    EXPECT_EQ(line({"split-tunnel", "remove", "anki", "--fake-runner", runner})["packages"],
              PerAppJson::parse(R"(["zeal"])"));

    // Only zeal is still stored here. Unticking it and finishing with --done saves an empty list
    // rather than keeping the old one.
    const PerAppJson emptied = line({"split-tunnel", "picker", "--fake-runner", runner, "--deselect-all", "--done"});
    EXPECT_EQ(emptied["stored"], PerAppJson::array());
    EXPECT_EQ(line({"split-tunnel", "show"})["empty"], "Choose the apps that should go through the VPN");

    // Done or dismiss ends the steps.
    EXPECT_NE(run({"split-tunnel", "picker", "--fake-runner", runner, "--done", "--tick", "zeal"}).exitCode, 0);
}

} // namespace
