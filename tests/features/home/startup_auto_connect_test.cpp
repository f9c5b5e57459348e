// The start-up's auto-connect before the first frame, on a manual clock.
#include "tests/features/home/home_harness.h"

#include "tests/support/qt_printers.h"

#include "core/vpn/flag_notifier.h"
#include "core/vpn/vpn_controller.h"
#include "features/container/app_container.h"
#include "features/home/home_session_service.h"
#include "features/home/startup_auto_connect.h"
#include "features/home/vpn_action_flags.h"
#include "features/preferences/auto_connect_on_launch_notifier.h"

#include <gtest/gtest.h>

namespace orbvane::test {
namespace {

// Runs the start-up's connect attempts on virtual time, with the runner's answers scripted
// beforehand. Arming or starting raises the pending flag, and advancing the clock lets the
// attempts and their status polls happen. A run ends by success, a refused permission, a stop by
// the user or the last attempt, and each of these clears the flag. The tests read the two flags,
// the log lines and the number of startVpn calls.
class StartupAutoConnectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home.setAutoConnect(true);
        // The runner reports the tunnel's state as soon as the app listens.
        home.pushStatus("disconnected");
    }

    // Starts the run and lets it go on for MS of virtual time.
    void runFor(qint64 ms)
    {
        // A failed ASSERT leaves this helper but not the test that called it. The pending flag is
        // checked before any time passes, so start() itself must have raised it.
        ASSERT_TRUE(autoConnect.start());
        EXPECT_TRUE(pending());
        home.advance(ms);
    }
    bool pending() { return home.container().vpnFlags().vpnStartupAutoconnectPending().state(); }
    bool succeeded() { return home.container().vpnFlags().vpnStartupAutoconnectSucceeded().state(); }
    qsizetype startRequests() const { return home.runner->callsOf("startVpn").size(); }

    HomeHarness home;
    // Declared after the harness, whose container it needs at construction.
    StartupAutoConnect autoConnect{home.container()};
};

TEST_F(StartupAutoConnectTest, WithTheSwitchOffNothingStartsAndNothingIsLogged)
{
    home.setAutoConnect(false);
    EXPECT_FALSE(autoConnect.start());
    // Longer than the whole 139 s ladder, so a late attempt would show too.
    home.advance(200'000);
    EXPECT_FALSE(pending());
    EXPECT_TRUE(home.autoConnectLines().isEmpty());
}

// The app's home session starts on the loop's first turn, before the lock
// has loaded and the start-up's attempts begin: armed first, its first
// frame leaves the connect to them.
TEST_F(StartupAutoConnectTest, ArmedAtBuildTheSessionsFirstFrameLeavesTheConnectToTheStartUp)
{
    home.storeDefaultServer();
    home.runner->script("getStatus", FakeRunnerAnswer::reply("disconnected"));
    // Arming raises the flag without making an attempt. The session started next finds it raised
    // and sends no startVpn of its own.
    ASSERT_TRUE(autoConnect.arm());
    home.container().homeSession().start();
    home.pump();
    EXPECT_TRUE(pending());
    EXPECT_EQ(startRequests(), 0);
    EXPECT_TRUE(home.autoConnectLines().isEmpty());
}

TEST_F(StartupAutoConnectTest, SwitchedOffBetweenArmAndStartTheFlagIsCleared)
{
    ASSERT_TRUE(autoConnect.arm());
    home.setAutoConnect(false);
    // start() reads the switch again and has to lower the flag that arm() raised; left up, it
    // would keep the home session from connecting.
    EXPECT_FALSE(autoConnect.start());
    EXPECT_FALSE(pending());
}

TEST_F(StartupAutoConnectTest, NoDefaultServerTriesEightTimesOverThe139SecondLadder)
{
    // One millisecond short of 139 s, seven attempts have logged and the run is still pending. The
    // next millisecond brings the eighth, which ends it without success.
    runFor(138'999);
    EXPECT_EQ(home.autoConnectLines().size(), 7);
    EXPECT_TRUE(pending());
    home.advance(1);
    EXPECT_EQ(home.autoConnectLines(),
              QStringList(8, QStringLiteral("startup: defaultServerId=null; повторю проверку без UI")));
    EXPECT_FALSE(pending());
    EXPECT_FALSE(succeeded());
}

TEST_F(StartupAutoConnectTest, BootVpnOrATunnelAlreadyUpNeedsNoConnect)
{
    // A tunnel run by the boot service counts as success at the first attempt, so no startVpn is
    // sent.
    home.runner->script("getBootVpn", FakeRunnerAnswer::reply("1"));
    runFor(1'000);
    EXPECT_EQ(home.autoConnectLines(), QStringList{"startup: системная boot-служба уже управляет VPN"});
    EXPECT_TRUE(succeeded());
    EXPECT_FALSE(pending());
    EXPECT_EQ(startRequests(), 0);
}

TEST_F(StartupAutoConnectTest, PermissionDeniedAtTheFirstAttemptEndsTheRun)
{
    home.storeDefaultServer();
    home.runner->script("prepare", FakeRunnerAnswer::reply(false));
    // The time covers the full ladder, so a single "prepare" call proves that a refusal is final
    // and the user is not asked again.
    runFor(200'000);
    EXPECT_EQ(home.autoConnectLines(), QStringList{"startup: VPN-разрешение ожидает действия пользователя"});
    EXPECT_EQ(home.runner->callsOf("prepare").size(), 1);
    EXPECT_FALSE(pending());
}

TEST_F(StartupAutoConnectTest, AConnectThatNeverComesUpIsRetriedUntilTheUserStops)
{
    home.storeDefaultServer();
    home.runner->script("prepare", FakeRunnerAnswer::reply(true));
    home.runner->script("startVpn", FakeRunnerAnswer::reply(QVariant()));
    home.runner->script("getStatus", FakeRunnerAnswer::reply("disconnected"));
    // 6 × 2'000 ms is 12'000 ms; the extra millisecond takes the clock past the last poll, where
    // the attempt is given up and logged.
    runFor(12'000 + 1); // six polls 2 s apart
    EXPECT_TRUE(home.autoConnectLines().contains("startup: VPN не подтвердил connecting; повторю попытку"))
        << home.autoConnectLines().join('\n').toStdString();
    EXPECT_EQ(startRequests(), 1);
    // Scripted after the first attempt has failed, so the stop is found before the next one. The
    // run ends within the following 3 s without a second startVpn.
    home.runner->script("isUserStopped", FakeRunnerAnswer::reply(true));
    home.advance(3'000);
    EXPECT_EQ(startRequests(), 1) << "the user stopped the VPN between attempts";
    EXPECT_FALSE(pending());
}

TEST_F(StartupAutoConnectTest, ATunnelThatComesUpMarksSuccess)
{
    home.storeDefaultServer();
    home.runner->script("prepare", FakeRunnerAnswer::reply(true));
    home.runner->script("startVpn", FakeRunnerAnswer::reply(QVariant()));
    // The first answer must be "disconnected", or the run would take the tunnel as already up and
    // not start it. "connecting" is then enough for success; the run does not wait for
    // "connected".
    home.runner->script("getStatus", QList<FakeRunnerAnswer>{FakeRunnerAnswer::reply("disconnected"),
                                                             FakeRunnerAnswer::reply("connecting")});
    runFor(20'000);
    EXPECT_TRUE(succeeded());
    EXPECT_FALSE(pending());
    EXPECT_EQ(startRequests(), 1);
}

} // namespace
} // namespace orbvane::test
