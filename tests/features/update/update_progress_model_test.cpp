// The update progress dialog's logic against a scripted runner and manual
// timers: polling, the one request to open the installer, the close after
// the end, and what the dialog shows per state.
#include "channel/in_process_messenger.h"
#include "core/util/clock.h"
#include "core/util/manual_timer_source.h"
#include "core/vpn/vpn_platform_channel.h"
#include "features/update/update_progress_model.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/fake_runner.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeRunnerAnswer;

// Makes one reply map of status and percentage; the percentage is 0 unless given.
FakeRunnerAnswer updateState(const char* status, qint64 pct = 0)
{
    return FakeRunnerAnswer::reply(QVariantMap{{"status", status}, {"pct", pct}});
}

// Drives the model without a window: the model polls through the channel, the fake runner answers
// from its script, and time moves only when a test advances the timers. A test therefore
// alternates advance(), which makes timers fall due, with settle(), which delivers the answers.
class UpdateProgressModelTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualTimerSource timers{clock};
    InProcessMessenger messenger;
    test::FakeRunner runner{messenger.platformEnd()};
    VpnPlatformChannel channel{messenger.appEnd()};
    AppLocalizations en = lookupAppLocalizations(LocaleTag::parse(u"en"));
    // On the heap so that a test can destroy it while a poll is unanswered. It comes after the
    // channel, timers and texts it is given, so it is destroyed before them.
    std::unique_ptr<UpdateProgressModel> model = std::make_unique<UpdateProgressModel>(channel, timers, en);

    // Counts the times the model's view turned closed.
    int closings() { return _closings; }
    // Counts turns from open to closed, not signals. The lambda keeps the last seen value in its
    // own mutable copy, which starts as open, so further signals from a closed model add nothing.
    // It must be connected before the model closes.
    void watchClosings()
    {
        QObject::connect(model.get(), &NotifierBase::changed, [this, open = true]() mutable {
            if (open && !model->state().open)
                ++_closings;
            open = model->state().open;
        });
    }
    int _closings = 0;

    // Lets the runner's answers arrive.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Taken from the runner's own record of calls, so it counts what was really sent, answered or
    // not.
    int polls() const { return int(runner.callsOf("getUpdateState").size()); }
    int installerRequests() const { return int(runner.callsOf("openDownloadedInstaller").size()); }
};

TEST_F(UpdateProgressModelTest, PollsAtOnceAndEvery700Ms)
{
    runner.script("getUpdateState", updateState("downloading", 37));
    model->start();
    settle();
    EXPECT_EQ(polls(), 1);
    EXPECT_EQ(model->status(), "downloading");
    EXPECT_EQ(model->pct(), 37);
    // 699 ms and then 1 ms pin the interval from both sides: no second poll before 700 ms, and one
    // exactly then.
    timers.advance(699);
    settle();
    EXPECT_EQ(polls(), 1);
    timers.advance(1);
    settle();
    EXPECT_EQ(polls(), 2);
    // A single jump over three intervals must still give three polls: 2 + 3 = 5.
    timers.advance(700 * 3);
    settle();
    EXPECT_EQ(polls(), 5);
    EXPECT_EQ(installerRequests(), 0);
    EXPECT_TRUE(model->isOpen());
}

TEST_F(UpdateProgressModelTest, InstallingThenDoneOpensTheInstallerOnceAndClosesLater)
{
    runner.script("getUpdateState",
                  {updateState("downloading", 90), updateState("installing"), updateState("done", 100)});
    watchClosings();
    model->start();
    settle();
    timers.advance(700);
    settle();
    EXPECT_EQ(model->status(), "installing");
    // The installer is asked for as soon as "installing" is seen, without waiting for "done".
    EXPECT_EQ(installerRequests(), 1);
    timers.advance(700);
    settle();
    EXPECT_EQ(model->status(), "done");
    EXPECT_EQ(installerRequests(), 1) << "once, even after done";
    // Comparing the whole list shows two things at once: the 800 ms close is waiting, and no poll
    // timer is left beside it.
    EXPECT_EQ(timers.pendingDelays(), std::vector<qint64>{800}) << "polling stopped; the close waits";
    // No settle is needed around the close, because it happens in the timer's own callback and not
    // on an answer.
    timers.advance(799);
    EXPECT_EQ(closings(), 0);
    timers.advance(1);
    EXPECT_EQ(closings(), 1);
    EXPECT_FALSE(model->isOpen());
    // Ten seconds would hold fourteen more polls. The count stays at 3, one per scripted answer,
    // and the model does not close twice.
    timers.advance(10'000);
    settle();
    EXPECT_EQ(polls(), 3);
    EXPECT_EQ(closings(), 1);
}

TEST_F(UpdateProgressModelTest, ErrorClosesWithoutAskingForTheInstaller)
{
    runner.script("getUpdateState", updateState("error"));
    watchClosings();
    model->start();
    settle();
    // The 800 ms also span the 700 ms at which a next poll would fall due, so the single poll
    // checked below shows that the error stopped the polling.
    timers.advance(800);
    EXPECT_EQ(closings(), 1);
    EXPECT_EQ(installerRequests(), 0);
    EXPECT_EQ(polls(), 1);
}

TEST_F(UpdateProgressModelTest, HidingStopsThePollingAndALateAnswerChangesNothing)
{
    runner.script("getUpdateState", updateState("downloading", 10));
    // Holding the answer back puts the close between the request and its reply.
    runner.hold("getUpdateState");
    QSignalSpy changed(model.get(), &NotifierBase::changed);
    model->start();
    settle();
    model->close();
    runner.release("getUpdateState");
    settle();
    // Closing published once; the late answer nothing.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(model->state().open);
    // The late answer carried 10; the percentage still at 0 shows it was dropped.
    EXPECT_EQ(model->pct(), 0);
    timers.advance(5'000);
    settle();
    EXPECT_EQ(polls(), 1);
}

TEST_F(UpdateProgressModelTest, DialogDestroyedWhileAPollWaits)
{
    runner.script("getUpdateState", updateState("done"));
    runner.hold("getUpdateState");
    model->start();
    settle();
    // The request is still open when the model goes. Releasing the answer afterwards must not run
    // code on the destroyed model, nor lead to a request for the installer.
    model.reset();
    runner.release("getUpdateState");
    settle();
    EXPECT_EQ(installerRequests(), 0);
}

TEST_F(UpdateProgressModelTest, MissingRunnerKeepsPollingAsIdle)
{
    // Nothing is scripted for the state request, so the status stays "idle". That does not end the
    // polling: one poll at the start and four more in 2,800 ms make 5.
    model->start();
    settle();
    timers.advance(700 * 4);
    settle();
    EXPECT_EQ(polls(), 5);
    EXPECT_EQ(model->status(), "idle");
    EXPECT_TRUE(model->isOpen());
}

TEST_F(UpdateProgressModelTest, ViewPerStatus)
{
    // The first two fields are the runner's answer, the rest the view expected from it. A shown
    // bar with an empty progress is indeterminate; when showsProgress is false there is no bar at
    // all.
    struct Case {
        const char* status;
        qint64 pct;
        const char* title;
        const char* text;
        bool showsProgress;
        std::optional<double> progress;
        const char* button;
    };
    // "installing" and "idle" share their text and differ in title. Only "downloading" turns the
    // percentage into a fraction.
    for (const Case& c : {
             Case{"downloading", 37, "Downloading update", "Downloading: 37%", true, 0.37, "Hide"},
             Case{"installing", 100, "Installing…", "Preparing to install…", true, std::nullopt, "Hide"},
             Case{"idle", 0, "Downloading update", "Preparing to install…", true, std::nullopt, "Hide"},
             Case{"done", 100, "Done", "The installer is opening — confirm the installation.", false, std::nullopt,
                  "OK"},
             Case{"error", 0, "Update error",
                  "Failed to download the update. Check your internet connection and try again.", false, std::nullopt,
                  "OK"},
         }) {
        runner.script("getUpdateState", updateState(c.status, c.pct));
        // A new model per case keeps the last status from leaking into the next. The script is set
        // before start(), because the first poll goes out at once.
        UpdateProgressModel fresh(channel, timers, en);
        fresh.start();
        settle();
        const UpdateProgressModel::View view = fresh.state();
        EXPECT_EQ(view.title, QString::fromUtf8(c.title)) << c.status;
        EXPECT_EQ(view.text, QString::fromUtf8(c.text)) << c.status;
        EXPECT_EQ(view.showsProgress, c.showsProgress) << c.status;
        EXPECT_EQ(view.progress, c.progress) << c.status;
        EXPECT_EQ(view.button, QString::fromUtf8(c.button)) << c.status;
        // Stops the polling that the unfinished states would otherwise carry on.
        fresh.close();
    }
}

} // namespace
} // namespace orbvane
