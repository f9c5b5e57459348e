// The intake of what waits in the runner: shared files and text, and a
// pending overlay action with its slot.
#include "core/app/account_records.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_services.h"
#include "core/fileserver/file_server_controller.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"
#include "features/container/app_container.h"
#include "features/home/runner_intake.h"
#include "features/router/app_router.h"
#include "features/shell/shell_services.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/tray_test_stage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeRunnerAnswer;
using test::runTask;
using Json = nlohmann::ordered_json;

// Checks what the intake does with an overlay action or shared items held by the runner. The split
// of an action's text is tested on its own. The other tests script the runner's answers first,
// because the intake asks for them while it runs, then run one consume call and let the stage
// settle. They read the outcome from the recorded operations, notices, hand-off requests and
// runner calls. Slot A is active at the start, and slot C has no folder.
TEST(RunnerIntakeSplitTest, ActionAndSlotSplitAtTheFirstSeparatorAfterTheStart)
{
    struct Case {
        const char* text;
        const char* action;
        const char* slot;
    };
    // A separator at index 0 does not count, so "::abc" stays whole. ":::x" also holds "::" at
    // index 1, but it is not split there into ":" and "x": a first separator at the start settles
    // the matter. In "a::b::c" the second separator stays in the slot part.
    const Case cases[] = {
        {"repair", "repair", ""},
        {"connect::B", "connect", "B"},
        {"::abc", "::abc", ""},
        {"a::b::c", "a", "b::c"},
        {"text_note::", "text_note", ""},
        {"", "", ""},
        {":::x", ":::x", ""} /* "::" at 0 */,
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto [action, slot] = RunnerIntake::splitAction(QString::fromUtf8(c.text));
        EXPECT_EQ(action, c.action);
        EXPECT_EQ(slot, c.slot);
    }
}

class RunnerIntakeTest : public ::testing::Test {
protected:
    test::TrayTestStage stage;
    QTemporaryDir home;
    QStringList handoffs;
    // Declared after the stage, so it is destroyed before the container, shell and hooks it was
    // built from.
    std::unique_ptr<RunnerIntake> intake;

    void SetUp() override
    {
        // The last list names the slots with a file server folder. C is left out, which the tests
        // for a missing folder rely on.
        stage.useSlots({"A", "B", "C"}, "A", {"A", "B"});
        // The hand-off callback notes the owner it is asked about and answers false. Its argument
        // is taken by value, so it lives in the coroutine's own frame.
        intake = std::make_unique<RunnerIntake>(stage.app.container(), stage.shell(), stage.hooks(),
                                                [this](QString owner) -> QCoro::Task<bool> {
                                                    handoffs.append(owner);
                                                    co_return false;
                                                });
    }
    // Scripts both answers the intake reads: the action, and whether the overlay opened the app
    // for it. The second decides whether results appear as runner toasts and whether the focus may
    // go back.
    void pending(const QString& action, bool openedApp)
    {
        stage.runner.script("consumePendingOverlayAction", FakeRunnerAnswer::reply(action));
        stage.runner.script("consumeOverlayOpenedApp", FakeRunnerAnswer::reply(openedApp));
    }
    void runAction()
    {
        runTask(intake->consumeOverlayAction());
        stage.settle();
    }
    // Looks at the whole call log, so it stays true once a call was made. Within a test, check for
    // false before the first expected return, or compare counts.
    bool returned() const { return !stage.runner.callsOf("moveTaskToBack").isEmpty(); }
};

TEST_F(RunnerIntakeTest, OverlayActionsRunForTheirSlotAndHandTheFocusBack)
{
    // A bare action runs for the active setup and reports in the app.
    pending("repair", false);
    runAction();
    EXPECT_EQ(stage.operations, QStringList{"repairConnection"});
    // A notice is recorded as its message key, then where it was shown: "@snack" in the app,
    // "@runner" as a toast.
    EXPECT_EQ(stage.notices, QStringList{"homeRepairFailed@snack"}) << "the account server is unreachable";
    EXPECT_FALSE(returned());

    // "::abc" is an action of its own that nothing runs.
    stage.operations.clear();
    stage.notices.clear();
    pending("::abc", true);
    runAction();
    EXPECT_TRUE(stage.operations.isEmpty());
    EXPECT_TRUE(returned()) << "opened for it: the focus goes back";

    // "open" keeps the app in front.
    stage.runner.script("moveTaskToBack", FakeRunnerAnswer::reply({}));
    // The "::abc" step has already sent the app back once, so returned() would be true here
    // whatever "open" did; the count has to stay the same instead.
    const qsizetype before = stage.runner.callsOf("moveTaskToBack").size();
    pending("open", true);
    runAction();
    EXPECT_EQ(stage.runner.callsOf("moveTaskToBack").size(), before);
}

TEST_F(RunnerIntakeTest, NotesPasteWithoutAFolderKeepsTheAppInFront)
{
    stage.capture(Json{{"clipboard", 1}});
    pending("notes_paste::C", true);
    runAction();
    EXPECT_EQ(stage.notices, QStringList{"fsNoFolder@snack"});
    EXPECT_EQ(stage.snackBars().currentMessage(), "No folder selected");
    // The overlay opened the app, yet the focus stays, since the message about the missing folder
    // is shown inside it.
    EXPECT_FALSE(returned());

    stage.notices.clear();
    pending("notes_paste::B", true);
    runAction();
    EXPECT_EQ(stage.notices, QStringList{"fbPasted@runner"});
    EXPECT_EQ(stage.callsOf("showToast").last().value("message"), QVariant("Pasted: 1"));
    // The sync names B, the slot of the action, although A was active when it began.
    EXPECT_TRUE(stage.operations.contains(R"(syncWithDevices {"clientId":"B","force":true})"));
    EXPECT_TRUE(returned());
}

TEST_F(RunnerIntakeTest, ConnectForAnotherSlotWhileAThirdOwnsTheTunnelSwitchesThenOffersTheHandOff)
{
    // Three slots take part: A is active, B is asked for and C owns the tunnel. The switch to B
    // comes first, and the hand-off then asks about C.
    stage.pref(prefkeys::kVpnOwner.name, "C");
    stage.runner.script("getStatus", FakeRunnerAnswer::reply("connected"));
    stage.runner.pushStatus("connected");
    stage.settle();
    pending("connect::B", true);
    runAction();
    EXPECT_EQ(stage.operations.first(), R"(switchActiveSlot {"clientId":"B"})");
    EXPECT_EQ(stage.app.container().core().routing().getOrCreateClientId(), "B");
    EXPECT_EQ(handoffs, QStringList{"C"});
    EXPECT_FALSE(returned()) << "the hand-off needs the user in the app";
}

TEST_F(RunnerIntakeTest, ChangeServerOpenedByTheOverlayTellsTheResultAsAToast)
{
    pending("change_server", true);
    runAction();
    // With the focus about to go back, the progress notice is left out and the result alone is
    // shown. The second half, not opened by the overlay, shows both in the app.
    EXPECT_FALSE(stage.notices.contains("homeSearchingServer@snack"));
    EXPECT_EQ(stage.notices, QStringList{"serverStatus@runner"});
    ASSERT_EQ(stage.callsOf("showToast").size(), 1);
    EXPECT_FALSE(stage.callsOf("showToast")[0].value("message").toString().isEmpty());
    EXPECT_TRUE(returned());

    stage.notices.clear();
    pending("change_server", false);
    runAction();
    EXPECT_EQ(stage.notices.first(), "homeSearchingServer@snack");
    EXPECT_EQ(stage.notices.last(), "serverStatus@snack");
}

TEST_F(RunnerIntakeTest, NothingRunsOnceTheScreenIsGone)
{
    stage.screenShown = false;
    // The action counts as opened by the overlay, so a missing return shows that the hidden screen
    // stops the focus step as well as the repair.
    pending("repair", true);
    runAction();
    EXPECT_TRUE(stage.operations.isEmpty());
    EXPECT_FALSE(returned());
}

// --- shared items -------------------------------------------------------------------------

class RunnerIntakeSharedTest : public RunnerIntakeTest {
protected:
    // Scripts one batch of shared items and consumes it. With chooseFolder the picker is asked for
    // the target; without it the active slot's folder is used.
    void shared(bool chooseFolder, const QStringList& files, const QString& text)
    {
        stage.runner.script(
            "consumePendingSharedItems",
            FakeRunnerAnswer::reply(QVariantMap{{"chooseFolder", chooseFolder}, {"files", files}, {"text", text}}));
        runTask(intake->consumeSharedItems());
        stage.settle();
    }
    QString original(const QString& name)
    {
        const QString path = home.filePath(name);
        QFile file(path);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. The file closes on return, so its bytes are written before the intake copies
        // them.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("photo");
        return path;
    }
};

TEST_F(RunnerIntakeSharedTest, TextOnlyWithThePickerCountsOneItem)
{
    QDir().mkpath(stage.folderOf("A") + "/inbox");
    auto& capture = stage.capture(Json{{"pick", (stage.folderOf("A") + "/inbox").toStdString()}});
    shared(true, {}, "a link");
    // The picker gets the slot's folder to start from and the number of items. No files plus one
    // text gives 1.
    EXPECT_TRUE(capture.calls().contains("pickShareFolder " + stage.folderOf("A") + " 1"));
    // The text arrives as a file of its own in the picked folder, not in the slot's top folder.
    EXPECT_TRUE(QFile::exists(stage.folderOf("A") + "/inbox/Поделиться.txt"));
    EXPECT_EQ(stage.notices, QStringList{"homeSharedAddedToFolder@runner"});
    EXPECT_EQ(stage.app.container().shell().router().location(), "/quick-settings");
    EXPECT_EQ(stage.callsOf("showToast").size(), 1);
    EXPECT_TRUE(returned());
}

TEST_F(RunnerIntakeSharedTest, BackingOutOfThePickerImportsNothing)
{
    // A null pick stands for backing out. Nothing is copied or reported, but the focus still goes
    // back.
    stage.capture(Json{{"pick", nullptr}});
    const QString photo = original("photo.jpg");
    shared(true, {photo}, "");
    EXPECT_TRUE(QDir(stage.folderOf("A")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(stage.notices.isEmpty());
    EXPECT_TRUE(returned());
}

TEST_F(RunnerIntakeSharedTest, SharedFilesAreCopiedAndTheOriginalsStay)
{
    const QString photo = original("photo.jpg");
    shared(false, {photo}, "");
    EXPECT_TRUE(QFile::exists(stage.folderOf("A") + "/photo.jpg"));
    EXPECT_TRUE(QFile::exists(photo)) << "the user's file stays where it was";
    EXPECT_EQ(stage.notices, QStringList{"homeSharedAddedToFolder@snack"});
    EXPECT_FALSE(returned());
}

TEST_F(RunnerIntakeSharedTest, WithoutAFolderTheUserIsAskedToChooseOne)
{
    runTask(stage.app.container().core().routing().switchActiveSlot("C"));
    // The switch above goes straight to the repository. The notifier of the active slot is
    // invalidated after it, so that it reads C instead of keeping A.
    stage.app.container().accounts().activeSlotId().invalidate();
    shared(false, {original("photo.jpg")}, "");
    EXPECT_EQ(stage.notices, QStringList{"homeSharedSelectFolder@snack"});
    EXPECT_EQ(stage.snackBars().currentMessage(), "Select a file server folder to receive files");
}

} // namespace
} // namespace orbvane
