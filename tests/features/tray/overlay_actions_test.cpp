// The overlay actions: where captures land ("#notes" of the slot's
// folder), the names they take, the shared recorders, and where notices go.
#include "features/tray/overlay_actions.h"
#include "features/tray/unique_dest.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/tray_test_stage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;
using Json = nlohmann::ordered_json;

// Creates an empty file, or empties one that is there, because WriteOnly alone truncates. A failed
// ASSERT leaves only this helper: the test is marked failed, but its caller runs on.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(UniqueDestTest, FreeNamesAndRefusedNames)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    // Both "plan.txt" and "plan (2).txt" are taken, so the search has to go past the first number
    // and end at "plan (3).txt".
    touch(d + "/plan.txt");
    touch(d + "/plan (2).txt");
    touch(d + "/.env");
    touch(d + "/README");
    QDir(d).mkdir("folder.d");
    // The link's target is never created, so QFile::exists() says false for the link itself. Its
    // name is taken all the same, hence the expected "dangling (2).txt".
    QFile::link(d + "/nowhere", d + "/dangling.txt");
    QDir(d).mkdir("inner");

    struct Case {
        const char* name;
        std::optional<QString> expected; // relative to D; none: refused
    };
    // The number goes before the last extension, so "folder.d" becomes "folder (2).d" even though
    // it is a directory. A leading dot starts no extension: ".env" is numbered at its end, as
    // "README" is. A free name comes back unchanged. Names with a slash or backslash, the dot
    // names and the empty name are refused, and "inner/x.txt" is refused although "inner" exists.
    const Case cases[] = {
        {"new.txt", "new.txt"},
        {"plan.txt", "plan (3).txt"},
        {".env", ".env (2)"},
        {"README", "README (2)"},
        {"folder.d", "folder (2).d"},
        {"dangling.txt", "dangling (2).txt"},
        {"archive.tar.gz", "archive.tar.gz"},
        {"../x", std::nullopt},
        {"..", std::nullopt},
        {".", std::nullopt},
        {"inner/x.txt", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"a\\b", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> path = uniqueDest(d, QString::fromUtf8(c.name));
        if (!c.expected)
            EXPECT_FALSE(path.has_value()) << path.value_or("").toStdString();
        else
            EXPECT_EQ(path, d + "/" + *c.expected);
    }
    EXPECT_FALSE(uniqueDest(d + "/missing", "x.txt").has_value()) << "a folder that is not there";
}

// Three slots with A active. A and B have folders and C has none, so C stands for the slot that
// cannot keep a capture.
class OverlayActionsTest : public ::testing::Test {
protected:
    test::TrayTestStage stage;

    void SetUp() override { stage.useSlots({"A", "B", "C"}, "A", {"A", "B"}); }
    OverlayActions actions(bool background = false)
    {
        return OverlayActions(stage.app.container(), stage.shell(), background, stage.hooks());
    }
    // Hidden files are listed too, so a stray dot file would show up. A "#notes" folder that does
    // not exist yet gives an empty list, not a failure.
    QStringList notes(const QString& slot) const
    {
        return QDir(stage.folderOf(slot) + "/#notes").entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

TEST_F(OverlayActionsTest, TextNotesGetFreeNamesAndNeverLeaveTheNotesFolder)
{
    QDir().mkpath(stage.folderOf("B") + "/#notes");
    touch(stage.folderOf("B") + "/#notes/plan.txt");
    touch(stage.folderOf("B") + "/#notes/plan (2).txt");
    stage.capture(Json{{"textNote", {{"name", "plan.txt"}, {"text", "молоко"}}}});
    auto acting = actions();
    EXPECT_TRUE(runTask(acting.textNote("B")));
    QFile saved(stage.folderOf("B") + "/#notes/plan (3).txt");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), QStringLiteral("молоко"));
    EXPECT_EQ(stage.notices, QStringList{"textNoteSaved@snack"});
    // The sync is asked for B, which got the note, although A is the active slot.
    EXPECT_TRUE(stage.operations.contains(R"(syncWithDevices {"clientId":"B","force":true})"));

    for (const char* name : {"../escape.txt", "..", "sub/x.txt", "/tmp/x.txt"}) {
        SCOPED_TRACE(name);
        stage.notices.clear();
        // The same `acting` object picks up each new script, so only the note's name differs from
        // one round to the next.
        stage.capture(Json{{"textNote", {{"name", name}, {"text", "x"}}}});
        const QStringList before = notes("A");
        // An empty slot id means the active slot, here A, which is why A's folder is the one
        // compared before and after.
        EXPECT_FALSE(runTask(acting.textNote("")));
        EXPECT_EQ(stage.notices, QStringList{"fbOpFailed@snack"});
        EXPECT_EQ(notes("A"), before);
        // "../escape.txt" taken from "#notes" would land directly in the slot's folder, a place
        // that notes() does not list.
        EXPECT_FALSE(QFile::exists(stage.folderOf("A") + "/escape.txt"));
    }

    // No folder, no shell, or the editor left without saving.
    stage.notices.clear();
    EXPECT_FALSE(runTask(acting.textNote("C")));
    EXPECT_EQ(stage.notices, QStringList{"fsNoFolder@snack"});
    stage.notices.clear();
    // A null note stands for the editor closed without saving: the result is false and nobody is
    // told. The notices are not cleared again below, so the final check covers this case and the
    // hidden shell.
    stage.capture(Json{{"textNote", nullptr}});
    EXPECT_FALSE(runTask(acting.textNote("B")));
    stage.screenShown = false;
    EXPECT_FALSE(runTask(acting.textNote("B")));
    EXPECT_TRUE(stage.notices.isEmpty());
}

TEST_F(OverlayActionsTest, OneVoiceRecordingForTheWholeApp)
{
    // The script lets the recorder start and names the file that a stop hands over.
    auto& capture = stage.capture(Json{{"voice", {{"start", true}, {"save", "voice-1.m4a"}}}});
    auto acting = actions();
    EXPECT_TRUE(runTask(acting.voiceToggle("A")));
    // The result says whether a recording is running, not whether this press started one, so B
    // gets true while A is still recorded.
    EXPECT_TRUE(runTask(acting.voiceToggle("B"))) << "B's press leaves A's recording running";
    EXPECT_TRUE(capture.voiceRecording());
    EXPECT_EQ(capture.voiceRecordingSlot(), "A");

    // The empty id resolves to A, the slot being recorded, so this press stops and saves. False
    // now means that nothing is running.
    EXPECT_FALSE(runTask(acting.voiceToggle("")));
    EXPECT_EQ(notes("A"), QStringList{"voice-1.m4a"});
    EXPECT_TRUE(notes("B").isEmpty());
    EXPECT_EQ(stage.notices, QStringList{"voiceSaved@snack"});
    const auto told = stage.callsOf("setVoiceRecording");
    // One call for the start and one for the stop: B's press in between told the runner nothing.
    // The ASSERT guards the indexing below.
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[0], (QVariantMap{{"clientId", "A"}, {"recording", true}}));
    EXPECT_EQ(told[1], (QVariantMap{{"clientId", "A"}, {"recording", false}}));

    // A slot without a folder never starts a recording that could not be kept.
    stage.notices.clear();
    EXPECT_FALSE(runTask(acting.voiceToggle("C")));
    EXPECT_EQ(stage.notices, QStringList{"fsNoFolder@snack"});
    EXPECT_FALSE(capture.calls().contains("startVoice C"));

    stage.notices.clear();
    stage.capture(Json{{"voice", {{"start", "mic"}}}});
    EXPECT_FALSE(runTask(acting.voiceToggle("B")));
    EXPECT_EQ(stage.notices, QStringList{"voiceNoMicPermission@snack"});
}

TEST_F(OverlayActionsTest, AStoppedScreenRecordingWakesTheSlotItWasFor)
{
    auto& capture = stage.capture(Json{{"record", {{"start", true}, {"stop", "screen-1.mp4"}}}});
    auto acting = actions();
    EXPECT_TRUE(runTask(acting.recordToggle("B")));
    // Clears what the start left behind, so the sync checks below see only what the stop caused.
    stage.operations.clear();
    // Unlike the voice recorder, a press for another slot ends the recording. The file and the
    // sync still belong to B, where it was started.
    EXPECT_FALSE(runTask(acting.recordToggle("A"))) << "any press stops the one recording";
    EXPECT_FALSE(capture.screenRecording());
    EXPECT_EQ(notes("B"), QStringList{"screen-1.mp4"});
    EXPECT_TRUE(stage.operations.contains(R"(syncWithDevices {"clientId":"B","force":true})"));
    EXPECT_FALSE(stage.operations.contains(R"(syncWithDevices {"clientId":"A","force":true})"));
    EXPECT_TRUE(stage.notices.isEmpty()) << "stopping gives no notice";

    stage.capture(Json{{"record", {{"start", "permission"}}}});
    EXPECT_FALSE(runTask(acting.recordToggle("A")));
    EXPECT_EQ(stage.notices, QStringList{"recordNoScreenPermission@snack"});
}

TEST_F(OverlayActionsTest, ClipboardNoticesAndWhereNoticesGo)
{
    struct Case {
        Json clipboard;
        bool background;
        bool shown;
        QString notice;
        bool wakes;
    };
    // Zero saved items give the "empty" notice and no sync, while two give "pasted" and a sync.
    // The notice goes to the snack only when the shell is shown and the actions are not in the
    // background. Either condition failing sends it to the runner, as the last two rows show.
    const Case cases[] = {
        {0, false, true, "fbClipboardEmpty@snack", false}, {2, false, true, "fbPasted@snack", true},
        {"fail", false, true, "fbOpFailed@snack", false},  {2, true, true, "fbPasted@runner", true},
        {2, false, false, "fbPasted@runner", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice.toStdString());
        stage.notices.clear();
        stage.operations.clear();
        stage.screenShown = c.shown;
        stage.capture(Json{{"clipboard", c.clipboard}});
        auto acting = actions(c.background);
        runTask(acting.clipboardToNotes("A"));
        EXPECT_EQ(stage.notices, QStringList{c.notice});
        EXPECT_EQ(stage.operations.contains(R"(syncWithDevices {"clientId":"A","force":true})"), c.wakes);
    }
    stage.settle();
    // The runner's calls are not cleared between the rows, so the two "@runner" rows add up to
    // two.
    EXPECT_EQ(stage.callsOf("notifySystemMessage").size(), 2);
    EXPECT_EQ(stage.callsOf("notifySystemMessage").first().value("text"), QVariant("Pasted: 2"));
}

} // namespace
} // namespace orbvane
