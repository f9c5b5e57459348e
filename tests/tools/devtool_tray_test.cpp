// The tray commands of the devtool as a script uses them: JSON lines with
// the runner's calls, the operations and the reply.
#include "tests/support/temp_dir.h"
#include "tests/tools/devtool_runner.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using orbvane::test::runDevtool;
using TrayJson = nlohmann::ordered_json;

// Gives each test a preference file with three accounts and an empty runner script, then turns the
// devtool's output into JSON lines. The helpers sort those lines by key: "runner" marks a call to
// the platform side, "op" an operation, and "reply" or "error" the outcome.
class DevtoolTray : public ::testing::Test {
protected:
    // Must stay declared before prefs and runner: members are initialized in declaration order,
    // and both paths are built from this folder.
    orbvane::test::TempDir dir;
    QString prefs = dir.filePath("prefs.json");
    QString runner = dir.filePath("runner.json");

    void SetUp() override
    {
        // An empty object scripts no answers, yet passing the file still makes the devtool print
        // its runner calls.
        write(runner, "{}");
        // Three slots; L and B have folders.
        const QString folderL = dir.filePath("L");
        const QString folderB = dir.filePath("B");
        QDir().mkpath(folderL);
        QDir().mkpath(folderB);
        const TrayJson slotList = TrayJson::array({{{"client_id", "L"}, {"email", "l@example.org"}, {"label", ""}},
                                                   {{"client_id", "B"}, {"email", "b@example.org"}, {"label", ""}},
                                                   {{"client_id", "C"}, {"email", "c@example.org"}, {"label", ""}}});
        // Preferences are stored under "pref." plus their key. The slot list is itself JSON kept
        // as a string, hence the inner dump. L is the legacy slot, so its folder sits under the
        // bare fs_root, while B's key carries the "::a::B" suffix; C has no folder key.
        const TrayJson store{{"pref.orbvane.accounts.legacy_client_id.v1", "L"},
                             {"pref.orbvane.accounts.list.v1", slotList.dump()},
                             {"pref.orbvane.accounts.active.v1", "B"},
                             {"pref.orbvane.app.floating_flags_migrated.v2", true},
                             {"pref.fs_root", folderL.toStdString()},
                             {"pref.fs_root::a::B", folderB.toStdString()}};
        write(prefs, QByteArray::fromStdString(store.dump()));
    }
    // Returns void because ASSERT_TRUE needs a function it can leave with a plain return. The file
    // is flushed and closed when it goes out of scope, before the devtool reads it.
    static void write(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // The output's lines, parsed.
    std::vector<TrayJson> lines(const QStringList& args, int exitCode = 0)
    {
        // The expected exit code is checked here, so a test of a failing command passes its code
        // as the second argument and still gets the parsed lines.
        const auto result = runDevtool(QStringList{"--keychain", "memory", "--prefs", prefs} + args);
        EXPECT_EQ(result.exitCode, exitCode) << result.err.toStdString();
        std::vector<TrayJson> parsed;
        for (const QString& line : result.out.split('\n', Qt::SkipEmptyParts))
            parsed.push_back(TrayJson::parse(line.toStdString(), nullptr, false));
        return parsed;
    }
    // Keeps the calls in output order, so a test can compare the whole sequence; lines without a
    // "runner" key are skipped.
    static std::vector<std::string> runnerMethods(const std::vector<TrayJson>& output)
    {
        std::vector<std::string> methods;
        for (const auto& line : output)
            if (line.contains("runner"))
                methods.push_back(line["runner"]);
        return methods;
    }
    static bool anyOp(const std::vector<TrayJson>& output)
    {
        for (const auto& line : output)
            if (line.contains("op"))
                return true;
        return false;
    }
};

TEST_F(DevtoolTray, CallsAnswerAsTheBridgeDoes)
{
    const auto unknown = lines({"tray", "call", "--fake-runner", runner, "nosuch"});
    // Size first: the next line reads element 0, which would be out of bounds if nothing was
    // printed. A single line also means that an unknown method reaches the runner not at all.
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0], (TrayJson{{"reply", nullptr}}));

    const auto query = lines({"tray", "call", "--fake-runner", runner, "trayQuery"});
    EXPECT_EQ(runnerMethods(query), std::vector<std::string>{"setTallowickTray"});
    const TrayJson& entries = query[0]["args"]["slots"];
    ASSERT_EQ(entries.size(), 3u);
    // The entries are numbered from 1 in list order, so L, B and C get 1, 2 and 3.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entries[i]["n"], i + 1);
    EXPECT_EQ(entries[0]["syncing"], false);
    EXPECT_EQ(entries[2]["syncing"], false);
    EXPECT_EQ(query.back(), (TrayJson{{"reply", nullptr}}));

    // A number where a string id belongs ends with exit code 1 and an error as the last line. No
    // operation may have started by then, which anyOp confirms.
    const auto typeError = lines({"tray", "call", "--fake-runner", runner, "toggle", R"({"clientId":5})"}, 1);
    ASSERT_FALSE(typeError.empty());
    EXPECT_EQ(typeError.back()["error"]["code"], "TypeError");
    EXPECT_FALSE(anyOp(typeError));
}

TEST_F(DevtoolTray, AnOverlayActionOfNoKindOnlyHandsTheFocusBack)
{
    // The part before "::" is empty, so the action names no kind. Nothing is operated on, but
    // moveTaskToBack must still be among the calls, since the app was opened for this action.
    const auto output = lines({"tray", "overlay-action", "::abc", "--opened-app", "--fake-runner", runner});
    EXPECT_FALSE(anyOp(output));
    const auto methods = runnerMethods(output);
    EXPECT_NE(std::find(methods.begin(), methods.end(), "moveTaskToBack"), methods.end());
}

TEST_F(DevtoolTray, UniqueDestTakesTheNextFreeNameAndRefusesAPath)
{
    const QString notes = dir.filePath("notes");
    QDir().mkpath(notes);
    write(notes + "/plan.txt", "a");
    write(notes + "/plan (2).txt", "b");
    // plan.txt and plan (2).txt are both taken, so the first free name is plan (3).txt. The output
    // is a bare path, so the JSON helper is not used.
    const auto free = runDevtool({"unique-dest", notes, "plan.txt"});
    EXPECT_EQ(free.exitCode, 0) << free.err.toStdString();
    EXPECT_EQ(free.out.trimmed(), notes + "/plan (3).txt");
    // A name with a folder part is refused, as it would lead out of the notes folder.
    EXPECT_NE(runDevtool({"unique-dest", notes, "../x"}).exitCode, 0);
}

TEST_F(DevtoolTray, ButtonsPlacePrintsWhatItSends)
{
    const auto output = lines({"buttons-place", "set", "tray", "--fake-runner", runner});
    // The size and order must hold before output is indexed. Positions 0 and 2 count output lines,
    // so they match these methods only while no other line is printed in between.
    ASSERT_EQ(runnerMethods(output),
              (std::vector<std::string>{"setFloatingOverlay", "setFolderLauncherOverlay", "setTallowickTray"}));
    // Choosing the tray turns the floating overlay off and the tray on, so the buttons do not show
    // in both places.
    EXPECT_EQ(output[0]["args"]["enabled"], false);
    EXPECT_EQ(output[2]["args"]["enabled"], true);
}

} // namespace
