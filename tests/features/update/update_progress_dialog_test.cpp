// The update progress dialog on the kit: what it shows as the runner's
// update moves on, its one button, and that only the button or the end
// closes it.
#include "channel/in_process_messenger.h"
#include "core/util/clock.h"
#include "core/util/manual_timer_source.h"
#include "core/vpn/vpn_platform_channel.h"
#include "features/update/update_progress_dialog.h"
#include "features/widgets/app_button.h"
#include "features/widgets/linear_progress.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/screens/kit_stage.h"
#include "tests/support/fake_runner.h"
#include "tests/support/run_task.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeRunnerAnswer;
using test::KitStage;
using test::runTask;

// Builds one answer for the script: a map with a status word and a percentage. Without a second
// argument the percentage is 0, which is how the error case is sent.
FakeRunnerAnswer runnerState(const char* status, qint64 pct = 0)
{
    return FakeRunnerAnswer::reply(QVariantMap{{"status", status}, {"pct", pct}});
}

// The channel and the fake runner hold the two ends of one messenger, so what the dialog asks is
// answered from the runner's script. Members stand in order of need: the timers take the clock,
// the runner and the channel take the messenger, and destruction in reverse order lets the users
// go first.
class UpdateProgressDialogTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualTimerSource timers{clock};
    InProcessMessenger messenger;
    test::FakeRunner runner{messenger.platformEnd()};
    VpnPlatformChannel channel{messenger.appEnd()};
    const AppLocalizations english = lookupAppLocalizations(LocaleTag::parse(u"en"));

    // Several passes let a reply through even when handling it posts more events. The manual clock
    // stands still here, so settling does not make a poll fall due.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // Settles first so that the first answer is in before a test reads the labels. The result is
    // null when the window holds no such dialog.
    UpdateProgressDialog* dialogOn(KitStage& stage)
    {
        settle();
        return stage.window().findChild<UpdateProgressDialog*>();
    }
};

TEST_F(UpdateProgressDialogTest, FollowsTheDownloadToTheEnd)
{
    // One answer per poll: the first on opening, the next two after 700 ms each.
    runner.script("getUpdateState",
                  {runnerState("downloading", 37), runnerState("installing", 100), runnerState("done", 100)});
    KitStage stage(AppTheme::light(), QSize(420, 520));
    // The task stays pending while the dialog is up, so it is kept here and run to its end only
    // after the closing time has passed.
    auto shown = showUpdateProgress(&stage.page(), channel, timers, english);
    UpdateProgressDialog* dialog = dialogOn(stage);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), "Downloading update");
    EXPECT_EQ(dialog->textLabel()->text(), "Downloading: 37%");
    EXPECT_TRUE(dialog->progressBar()->isVisible());
    // The bar takes a fraction: 37 becomes 37 / 100 = 0.37. An empty optional stands for progress
    // without a known amount.
    EXPECT_EQ(dialog->progressBar()->value(), std::optional<double>(0.37));
    EXPECT_EQ(dialog->button()->text(), "Hide");
    EXPECT_TRUE(dialog->button()->hasFocus());
    stage.grab(QStringLiteral("update-progress-downloading"));

    // The key goes to whatever has the focus, which the check above showed to be the dialog's
    // button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(dialog->isFinished()) << "Escape does not hide it";

    timers.advance(700);
    settle();
    EXPECT_EQ(dialog->titleLabel()->text(), "Installing…");
    // The answer carries 100 here, yet the bar has no value: the status decides, not the
    // percentage.
    EXPECT_EQ(dialog->progressBar()->value(), std::nullopt) << "indeterminate";
    EXPECT_EQ(dialog->textLabel()->text(), "Preparing to install…");
    EXPECT_EQ(runner.callsOf("openDownloadedInstaller").size(), 1);

    timers.advance(700);
    settle();
    EXPECT_EQ(dialog->titleLabel()->text(), "Done");
    EXPECT_EQ(dialog->textLabel()->text(), "The installer is opening — confirm the installation.");
    EXPECT_FALSE(dialog->progressBar()->isVisible());
    EXPECT_EQ(dialog->button()->text(), "OK");
    stage.grab(QStringLiteral("update-progress-done"));
    // The count was already 1 while installing; still 1 shows that "done" does not ask again.
    EXPECT_EQ(runner.callsOf("openDownloadedInstaller").size(), 1);

    // After the end the dialog waits 800 ms before it closes by itself. The clock must move before
    // the task is run, or the close would never fall due.
    timers.advance(800);
    runTask(std::move(shown));
    settle();
    // Looks the dialog up afresh, since the old pointer may be dangling once it has closed.
    EXPECT_EQ(stage.window().findChild<UpdateProgressDialog*>(), nullptr);
}

TEST_F(UpdateProgressDialogTest, HideClosesAndStopsAsking)
{
    runner.script("getUpdateState", runnerState("downloading", 5));
    KitStage stage(AppTheme::dark(), QSize(420, 520));
    auto shown = showUpdateProgress(&stage.page(), channel, timers, english);
    UpdateProgressDialog* dialog = dialogOn(stage);
    ASSERT_NE(dialog, nullptr);
    stage.grab(QStringLiteral("update-progress-downloading"));
    // Return presses the focused button. The task then ends without the clock moving, so hiding
    // has no 800 ms wait.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    runTask(std::move(shown));
    const auto asked = runner.callsOf("getUpdateState").size();
    // 5,000 ms would hold seven polls at 700 ms, so an unchanged count means the polling has
    // ended.
    timers.advance(5'000);
    settle();
    EXPECT_EQ(runner.callsOf("getUpdateState").size(), asked);
    EXPECT_TRUE(runner.callsOf("openDownloadedInstaller").isEmpty());
}

TEST_F(UpdateProgressDialogTest, ErrorShowsItsTextAndCloses)
{
    runner.script("getUpdateState", runnerState("error"));
    KitStage stage(AppTheme::light(), QSize(420, 520));
    auto shown = showUpdateProgress(&stage.page(), channel, timers, english);
    UpdateProgressDialog* dialog = dialogOn(stage);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), "Update error");
    EXPECT_EQ(dialog->textLabel()->text(),
              "Failed to download the update. Check your internet connection and try again.");
    stage.grab(QStringLiteral("update-progress-error"));
    // An error closes the dialog after the same wait as "done", with no button pressed.
    timers.advance(800);
    runTask(std::move(shown));
    EXPECT_TRUE(runner.callsOf("openDownloadedInstaller").isEmpty());
}

} // namespace
} // namespace orbvane
