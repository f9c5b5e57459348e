// The home session on a manual clock: the first frame, the auto-connect
// gates and retries, the resume re-arm, the health probe and the reconnect
// schedule.
#include "tests/features/home/home_harness.h"

#include "tests/support/qt_printers.h"

#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/routing/default_server_notifier.h"
#include "core/storage/routing_repository.h"
#include "core/util/wait_for_task.h"
#include "core/vpn/flag_notifier.h"
#include "core/vpn/vpn_controller.h"
#include "features/container/app_container.h"
#include "features/home/vpn_action_flags.h"
#include "features/preferences/app_preference_notifiers.h"
#include "features/preferences/launch_on_boot_notifier.h"

#include <gtest/gtest.h>

namespace orbvane::test {
namespace {

// Keeps the order of the calls, which the first-frame tests compare as well as the names.
QStringList runnerMethods(const FakeRunner& runner)
{
    QStringList methods;
    for (const MethodCall& call : runner.calls())
        methods.append(call.method);
    return methods;
}

// --- first frame --------------------------------------------------------------

TEST(HomeSessionFirstFrame, WithAutoConnectOffLogsOneGateLineAfterTheOverlaysAndTheRunnerSettings)
{
    HomeHarness home;
    home.start();
    home.advance(1000);
    EXPECT_EQ(home.autoConnectLines(), QStringList{"gate: тумблер «Автоподключение» выключен"});
    EXPECT_TRUE(home.operationTimes("connect").isEmpty());
    QStringList methods = runnerMethods(*home.runner);
    // These calls are taken out because their place among the settings is not what is tested; left
    // in, one could fall inside the expected prefix and break the comparison.
    methods.removeAll("deviceFingerprint");
    methods.removeAll("getSystemUserName");
    methods.removeAll("appLog");
    methods.removeAll("getStatus"); // the status notifier's, from the container
    const QStringList expectedPrefix{"setFloatingOverlay", "setFolderLauncherOverlay", "setScreenshotOverlay",
                                     "setPhotoOverlay",    "setNotesOverlay",          "setVoiceOverlay",
                                     "setTextNoteOverlay", "setShowNotification",      "setLaunchOnBoot",
                                     "setLaunchMinimized", "scheduleAutoUpdate"};
    ASSERT_GE(methods.size(), expectedPrefix.size()) << methods.join(',').toStdString();
    EXPECT_EQ(methods.mid(0, expectedPrefix.size()), expectedPrefix) << methods.join(',').toStdString();
    // The full list is read again because "appLog" was removed from the other one. indexOf() gives
    // the first of each, so even the earliest log line must follow the settings.
    const QStringList all = runnerMethods(*home.runner);
    EXPECT_LT(all.indexOf("scheduleAutoUpdate"), all.indexOf("appLog")) << "the settings are pushed first";
}

// With the window hidden from the start no page is ever shown: the session
// is the container's and starts with it, on the loop's first turn.
TEST(HomeSessionFirstFrame, TheContainersSessionRunsItsFirstFrameWithoutAnyView)
{
    // The false round is the control: with the same pumping, a container told not to run a session
    // pushes no settings, logs no gate and arms no timer.
    for (const bool runs : {true, false}) {
        SCOPED_TRACE(runs);
        HomeHarness home;
        home.container().setRunsForegroundSession(runs);
        // start() is not called, so home.session stays null and whatever happens is the work of
        // the container's own session.
        home.pump();
        const QStringList methods = runnerMethods(*home.runner);
        EXPECT_EQ(methods.contains("setLaunchMinimized"), runs) << methods.join(',').toStdString();
        EXPECT_EQ(home.autoConnectLines(),
                  runs ? QStringList{"gate: тумблер «Автоподключение» выключен"} : QStringList{});
        // The sync and health ticks are armed.
        EXPECT_EQ(home.app->timers.pendingDelays().size(), runs ? 2U : 0U);
    }
}

TEST(HomeSessionFirstFrame, DisposalStopsEveryTimer)
{
    HomeHarness home;
    home.start();
    EXPECT_FALSE(home.app->timers.pendingDelays().empty());
    // The harness disposes the session once more in its destructor, so dispose() has to bear a
    // second call.
    home.session->dispose();
    EXPECT_FALSE(home.session->mounted());
    EXPECT_TRUE(home.app->timers.pendingDelays().empty());
}

// A session ended while its first frame waits on the account server (the
// application quitting) goes no further once the answer comes: by then the
// container it works on may be gone.
TEST(HomeSessionFirstFrame, AnEndedSessionGoesNoFurtherWhenTheRegistrationItAwaitsEnds)
{
    HomeHarness home;
    FakeHttpReply slow;
    slow.status = 503;
    // The delay is in real time and leaves room to end the session between the arrival of the
    // request and its answer.
    slow.delay = std::chrono::milliseconds(200);
    home.account.on("POST", "/app/devices", slow);
    // The session is made by hand because start() pumps until the network is idle, and by then the
    // answer would already be in.
    home.session = HomeSession::create(home.container(), home.probes, {});
    home.session->firstFrameShown();
    const auto registering = [&] {
        for (const FakeHttpRecord& request : home.account.requests())
            if (request.target == "/app/devices")
                return true;
        return false;
    };
    // Waits until the server has the request, so the session is known to be suspended on the
    // registration when it is disposed.
    ASSERT_TRUE(QTest::qWaitFor(registering, 5000));
    home.session->dispose();
    const qsizetype asked = home.account.requests().size();
    // The pump waits while a request is in flight, so the late answer has been delivered before
    // the checks below.
    home.pump();
    EXPECT_TRUE(home.autoConnectLines().isEmpty()) << home.autoConnectLines().join('\n').toStdString();
    EXPECT_EQ(home.account.requests().size(), asked) << "nothing more asked of the account server";
}

// --- auto-connect ---------------------------------------------------------------

TEST(HomeSessionAutoConnect, TransientFailuresRetryOnTheLadderThenTheTickReArms)
{
    HomeHarness home;
    home.setAutoConnect(true);
    home.storeDefaultServer();
    home.runner->script("prepare", FakeRunnerAnswer::reply(true));
    home.runner->script("startVpn", FakeRunnerAnswer::error("START_FAILED", "engine failed"));
    // The runner keeps reporting no tunnel, so no attempt can be taken for one that worked.
    home.runner->script("getStatus", FakeRunnerAnswer::reply("disconnected"));
    home.start();
    // Stops one millisecond short of the session tick at 120000, which separates the retries of
    // the ladder from the re-arm by the tick.
    home.advance(119'999);
    // The gaps between attempts are 3, 5, 8, 13, 20 and 30 seconds: 0 + 3 = 3, + 5 = 8, + 8 = 16,
    // + 13 = 29, + 20 = 49, + 30 = 79.
    EXPECT_EQ(home.operationTimes("connect"), (QList<qint64>{0, 3000, 8000, 16000, 29000, 49000, 79000}));
    // Six retries make seven attempts. The count stops at 6 and acDone stays false, which leaves
    // the tick free to begin again.
    EXPECT_EQ(home.session->state().acAttempt, 6) << "a seventh failure arms nothing";
    EXPECT_FALSE(home.session->state().acDone);
    home.advance(1);
    EXPECT_EQ(home.operationTimes("connect").size(), 8);
    EXPECT_EQ(home.operationTimes("connect").last(), 120000) << "the session tick's reconcile re-arms";
    // Seven failures on the ladder and one after the re-arm each log a line.
    EXPECT_EQ(home.autoConnectLines().filter("ретрай: транзиентная ошибка: ").size(), 8)
        << home.autoConnectLines().join('\n').toStdString();
}

// One state to set up before the start and what it must lead to. Whether the attempt is latched
// and whether a connect was made are separate: a refused permission does both, a boot VPN latches
// without connecting, and a missing default server does neither.
struct GateCase {
    const char* name;
    std::function<void(HomeHarness&)> arrange;
    QString lastLine;
    bool latched;
    bool connects;
};

TEST(HomeSessionAutoConnect, EachGateLogsItsLineAndLatchesOnlyWhereItShould)
{
    const QList<GateCase> cases{
        {"boot VPN", [](HomeHarness& h) { h.runner->script("getBootVpn", FakeRunnerAnswer::reply("1")); },
         "gate: VPN до входа пользователя управляется системной службой", true, false},
        {"stop pressed in this run",
         [](HomeHarness& h) { h.container().graph().vpnController().userStoppedThisRun = true; },
         "gate: «Отключить» нажато в ЭТОМ запуске — не поднимаем", false, false},
        {"no default server", [](HomeHarness& h) { h.setDefault(std::nullopt); },
         "gate: сервер ещё не выбран (defaultId=null) — ретрай позже", false, false},
        {"already connecting", [](HomeHarness& h) { h.pushStatus("connecting"); },
         "ждём: подъём в процессе (status=connecting) — перепроверим", false, false},
        {"already connected", [](HomeHarness& h) { h.pushStatus("connected"); },
         "итог: уже подключено (status=VpnState.connected, owner=null) — латчим", true, false},
        {"permission refused", [](HomeHarness& h) { h.runner->script("prepare", FakeRunnerAnswer::reply(false)); },
         "СДАЁМСЯ: разрешение VPN не выдано (VpnPermissionDenied)", true, true},
        {"no helper to start the tunnel with",
         [](HomeHarness& h) { h.runner->script("prepare", FakeRunnerAnswer::error("no_helper_bundle")); },
         "СДАЁМСЯ: VPN-помощник не установлен (VpnHelperMissing)", true, true},
        {"a stored manual stop from an earlier run",
         [](HomeHarness& h) {
             // A stop stored by an earlier run doesn't hold the attempt back, unlike
             // userStoppedThisRun in the second case, which belongs to the current run.
             waitForTask(h.container().core().routing().setManualStop(true));
             h.runner->script("prepare", FakeRunnerAnswer::reply(true));
             h.runner->script("startVpn", FakeRunnerAnswer::reply(QVariant()));
         },
         "итог: старт туннеля инициирован — латчим успех", true, true},
    };
    for (const GateCase& gate : cases) {
        SCOPED_TRACE(gate.name);
        // A new harness for each case, so that no latch, script or stored setting leaks into the
        // next.
        HomeHarness home;
        home.setAutoConnect(true);
        home.storeDefaultServer();
        // Runs after the common setup so that a case can undo part of it, as the one without a
        // default server does, and before start(), which already makes the first attempt.
        gate.arrange(home);
        home.start();
        const QStringList lines = home.autoConnectLines();
        // Has to stop the test here, since last() on an empty list is not allowed.
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(), gate.lastLine);
        EXPECT_EQ(home.session->state().acDone, gate.latched);
        EXPECT_EQ(!home.operationTimes("connect").isEmpty(), gate.connects);
        // A gate that isn't latched waits for a later trigger; the retry ladder is for transient
        // failures of an attempt.
        EXPECT_EQ(home.session->state().acAttempt, 0) << "no retry armed";
    }
}

TEST(HomeSessionAutoConnect, ChoosingADefaultServerLaterStartsTheAttempt)
{
    HomeHarness home;
    home.setAutoConnect(true);
    home.runner->script("prepare", FakeRunnerAnswer::reply(true));
    home.runner->script("startVpn", FakeRunnerAnswer::reply(QVariant()));
    home.start();
    EXPECT_TRUE(home.operationTimes("connect").isEmpty());
    // Storing the server also pumps, so the session has already reacted to the new default when
    // the next line counts the connects. The clock has not moved: the choice itself starts the
    // attempt, not a tick.
    home.storeDefaultServer();
    EXPECT_EQ(home.operationTimes("connect").size(), 1);
    EXPECT_TRUE(home.session->state().acSucceeded);
}

TEST(HomeSessionAutoConnect, TwoResumesTenSecondsApartReArmOnce)
{
    HomeHarness home;
    home.setAutoConnect(true);
    home.storeDefaultServer();
    // The boot VPN gate latches at once and without connecting, a simple way to get acDone set
    // whenever the test needs it.
    home.runner->script("getBootVpn", FakeRunnerAnswer::reply("1"));
    home.start();
    ASSERT_TRUE(home.session->state().acDone);
    // The reconcile step would re-arm on its own; with the pre-UI attempt
    // pending it does nothing, so only the resume's own re-arm shows.
    home.container().vpnFlags().vpnStartupAutoconnectPending().set(true);
    // Lowers the pending flag just for one attempt, which latches on the boot VPN gate again, and
    // raises it before the next resume.
    auto relatch = [&home] {
        home.container().vpnFlags().vpnStartupAutoconnectPending().set(false);
        waitForTask(home.session->maybeAutoConnect());
        home.container().vpnFlags().vpnStartupAutoconnectPending().set(true);
    };
    // A resume is a change back to active, so each one is played as a pair of states.
    home.session->applicationStateChanged(Qt::ApplicationInactive);
    home.session->applicationStateChanged(Qt::ApplicationActive);
    home.pump();
    EXPECT_FALSE(home.session->state().acDone) << "the first resume re-arms";
    relatch();
    ASSERT_TRUE(home.session->state().acDone);
    // The first re-arm was at 0 s. The resume at 10 s is inside the 15 s window and does nothing;
    // the one 6 s later, at 16 s, is outside it and re-arms.
    home.advance(10'000);
    home.session->applicationStateChanged(Qt::ApplicationInactive);
    home.session->applicationStateChanged(Qt::ApplicationActive);
    home.pump();
    EXPECT_TRUE(home.session->state().acDone) << "within 15 s of the last re-arm";
    home.advance(6'000);
    home.session->applicationStateChanged(Qt::ApplicationInactive);
    home.session->applicationStateChanged(Qt::ApplicationActive);
    home.pump();
    EXPECT_FALSE(home.session->state().acDone);
}

TEST(HomeSessionAutoConnect, ReconcileDoesNothingWhileThePreUiAttemptIsPending)
{
    HomeHarness home;
    home.setAutoConnect(true);
    home.storeDefaultServer();
    home.container().vpnFlags().vpnStartupAutoconnectPending().set(true);
    home.start();
    // Counted after the start, so that queries made by the first frame and the container don't
    // matter.
    const qsizetype statusQueries = home.runner->callsOf("getStatus").size();
    // Long enough to reach the session tick at 120000, where the reconcile step would otherwise
    // ask for the status and try to connect.
    home.advance(120'000);
    EXPECT_TRUE(home.autoConnectLines().isEmpty());
    EXPECT_EQ(home.runner->callsOf("getStatus").size(), statusQueries) << "the reconcile step asked nothing";
}

// --- health probe -------------------------------------------------------------

class HomeSessionHealth : public ::testing::Test {
protected:
    // Brings the session to the state where a failed probe counts: an automatic default, since a
    // fixed server isn't probed, a connected tunnel, and enough time since connecting. The calls
    // made on the way are cleared so that each test counts from zero.
    void SetUp() override
    {
        home.setDefault(QStringLiteral("__auto_foreign__"));
        home.start();
        home.pushStatus("connected");
        home.advance(25'000); // past the guard after connecting
        home.probes.calls.clear();
    }

    // Lets one 5 s tick and its 3 s settle run.
    void oneProbe() { home.advance(5'000); }

    HomeHarness home;
};

TEST_F(HomeSessionHealth, NetworkDownResetsTheCountAndRepairsNothing)
{
    // A queue of one answer repeats it, so the tunnel stays down until the test assigns another
    // queue.
    home.probes.answers["tunnel"] = {false};
    oneProbe();
    oneProbe();
    EXPECT_EQ(home.session->state().healthFailures, 2);
    // The tunnel still answers false, so this would be the third failure and a reconnect. With the
    // internet check failing too, the count goes from 2 to 0 instead.
    home.probes.answers["internet"] = {false};
    oneProbe();
    EXPECT_EQ(home.session->state().healthFailures, 0);
    EXPECT_TRUE(home.operationTimes("reconnectAvoiding").isEmpty());
}

// The count runs 1, 1, 2, 3 over the four probes: the healthy one neither adds nor resets. The
// third failure reconnects and puts it back to 0.
TEST_F(HomeSessionHealth, FailuresSeparatedByAHealthyProbeStillReconnectOnTheThird)
{
    home.probes.answers["tunnel"] = {false};
    oneProbe();
    home.probes.answers["tunnel"] = {true};
    oneProbe();
    EXPECT_EQ(home.session->state().healthFailures, 1) << "a healthy probe does not reset the count";
    home.probes.answers["tunnel"] = {false};
    oneProbe();
    oneProbe();
    EXPECT_EQ(home.operationTimes("reconnectAvoiding").size(), 1);
    EXPECT_EQ(home.session->state().healthFailures, 0);
}

TEST_F(HomeSessionHealth, AFailureSoonAfterConnectingIsNotCounted)
{
    // Connecting anew starts the guard again, which SetUp() had already waited out. The 10 s below
    // fall inside it.
    home.pushStatus("connecting");
    home.pushStatus("connected");
    home.probes.answers["tunnel"] = {false};
    home.advance(10'000);
    EXPECT_EQ(home.session->state().healthFailures, 0);
    // Without this check a count of 0 could also mean that no probe was made at all.
    EXPECT_GT(home.probes.calls["tunnel"], 0) << "the probe ran";
}

TEST_F(HomeSessionHealth, OnlyOneRunAtATimeEvenWhenARunOutlastsTheTick)
{
    // Holds the first run at its internet check, so the later ticks come while it is still under
    // way.
    home.probes.internetHold = std::make_shared<AsyncGate>();
    home.probes.answers["tunnel"] = {false};
    home.advance(20'000); // four ticks while the first run waits on its check
    EXPECT_TRUE(home.session->state().healthProbeRunning);
    home.probes.internetHold->open();
    home.pump();
    // The skipped ticks are not made up for later: after the release there is the one failure of
    // the held run.
    EXPECT_EQ(home.session->state().healthFailures, 1) << "one run, one failure";
    EXPECT_FALSE(home.session->state().healthProbeRunning);
}

TEST_F(HomeSessionHealth, AWorkingAlternativeIsSwitchedToWithItsNoticeOnlyInTheForeground)
{
    // One candidate to try, and the "alt" queue says it works. A single failed probe is then
    // enough to switch, while without an alternative it takes three to reconnect.
    home.container().graph().vpnController().altProbeIds = {"alt-1"};
    home.probes.answers["tunnel"] = {false};
    home.probes.answers["alt"] = {true};
    // Sent before the probe so that the switch happens in the background, where it is still made
    // but shows no notice.
    home.session->applicationStateChanged(Qt::ApplicationInactive);
    oneProbe();
    ASSERT_EQ(home.operations.last().name, "switchToServer");
    EXPECT_EQ(home.operations.last().arguments.value("id"), "alt-1");
    EXPECT_TRUE(home.notices.isEmpty()) << "no notice in the background";
}

TEST(HomeSessionHealthScope, AFixedServerIsNeverProbed)
{
    HomeHarness home;
    home.storeDefaultServer();
    home.start();
    home.pushStatus("connected");
    // A minute covers many 5 s ticks and the guard after connecting, so the missing calls come
    // from the fixed server and not from waiting too briefly.
    home.advance(60'000);
    EXPECT_TRUE(home.probes.calls.isEmpty());
}

// --- reconnect ----------------------------------------------------------------

TEST(HomeSessionReconnect, DropsReconnectAfterTheGrowingDelaysAndNotAfterAUserStop)
{
    HomeHarness home;
    home.storeDefaultServer();
    home.start();
    // This flag is what holds a reconnect back after the user disconnects, so it is lowered to
    // make the drops below count as unwanted.
    home.container().graph().vpnController().suppressReconnect = false;
    QList<qint64> delays;
    for (int drop = 0; drop < 5; ++drop) {
        const qint64 before = home.app->clock().nowMs();
        // The drops alternate between "error" and "disconnected", since both have to lead to a
        // reconnect. There is no "connected" between them, so the delay keeps growing.
        home.pushStatus(drop % 2 ? "disconnected" : "error");
        const qsizetype connects = home.operationTimes("connect").size();
        // Moves in steps of one second until a new connect is seen, which makes the measured delay
        // exact to the second. The limit of 100 steps is above the longest delay of 60 s and ends
        // the loop if no connect comes.
        for (int waited = 0; home.operationTimes("connect").size() == connects && waited < 100; ++waited)
            home.advance(1'000);
        // Pushing a status takes real time but doesn't move the manual clock, so the difference is
        // the reconnect delay alone.
        delays.append((home.app->clock().nowMs() - before) / 1000);
    }
    // After the fourth drop the delay stays at 60 s.
    EXPECT_EQ(delays, (QList<qint64>{5, 10, 30, 60, 60}));

    home.container().graph().vpnController().suppressReconnect = true; // a disconnect by the user
    home.pushStatus("connected");
    home.pushStatus("disconnected");
    const qsizetype connects = home.operationTimes("connect").size();
    // Twice the longest delay, so a reconnect that was merely late would show up.
    home.advance(120'000);
    EXPECT_EQ(home.operationTimes("connect").size(), connects);
}

TEST(HomeSessionReconnect, DirectModeIsNeverReconnected)
{
    HomeHarness home;
    home.setDefault(QStringLiteral("__direct__"));
    home.start();
    // Reconnecting is allowed here, which leaves the direct mode as the one reason for it not to
    // happen.
    home.container().graph().vpnController().suppressReconnect = false;
    home.pushStatus("error");
    home.advance(120'000);
    EXPECT_TRUE(home.operationTimes("connect").isEmpty());
    // The attempt count shows that no reconnect was even scheduled, not just that none was made in
    // time.
    EXPECT_EQ(home.session->state().reconnectAttempt, 0);
}

// --- first connection -------------------------------------------------------------

TEST(HomeSessionFirstConnect, SwitchesLaunchAtLoginOnOnceAndNeverAgain)
{
    HomeHarness home;
    home.start();
    home.pushStatus("connected");
    EXPECT_TRUE(home.container().core().routing().getLaunchOnBoot());
    // The seeded mark is stored apart from the setting itself, so a later "off" can be told from a
    // setting that was not touched yet.
    EXPECT_TRUE(home.container().core().routing().getAutostartSeeded());
    waitForTask(home.container().preferenceNotifiers().launchOnBoot().set(false));
    // The status has to leave "connected" and come back, or there would be no second connection to
    // react to.
    home.pushStatus("disconnected");
    home.pushStatus("connected");
    EXPECT_FALSE(home.container().core().routing().getLaunchOnBoot()) << "the user's choice stays";
}

} // namespace
} // namespace orbvane::test
