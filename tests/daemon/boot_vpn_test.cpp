/*
 * Checks how BootVpn ties a START frame, a profile file on disk and a timer to the tunnel. A START
 * passed to start() is remembered, setEnabled(true) writes it to the profile path, and a BootVpn
 * built over an existing valid profile brings the tunnel up from its ticks. settings() shows the
 * outcome as a flag line followed by the owner. Time is moved with the harness's advance(), so
 * ticks are tested to the millisecond, and a profile meant for boot is written before the BootVpn
 * is constructed.
 */
#include "tests/daemon/support/tunnel_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <signal.h>
#include <sys/stat.h>

using namespace orbvane::daemon;
using namespace orbvane::daemon::test;
using namespace std::chrono_literals;

using Statuses = std::vector<std::string>;

namespace {

// Puts a profile where BootVpn looks for it, as if left by an earlier run. Binary mode keeps the
// bytes as given, which the CONFIG byte count depends on, and the temporary stream closes at the
// end of its statement, so the file is complete before the caller goes on.
void writeProfile(const TunnelHarness& h, const std::string& text)
{
    std::filesystem::create_directories(h.dir.paths().bootDir());
    std::ofstream(h.dir.paths().bootDir() + "/vpn-start", std::ios::binary) << text;
}

} // namespace

TEST(BootVpn, EnableBeforeAnyStartIsRefused)
{
    TunnelHarness h;
    BootVpn boot(h.dir.folder(), *h.tunnel, h.scheduler());
    EXPECT_EQ(boot.setEnabled(true), "connect_before_enabling_boot_vpn");
    EXPECT_EQ(boot.settings(), "0\n");
    // Disabling with no profile on disk succeeds.
    EXPECT_EQ(boot.setEnabled(false), "");
}

TEST(BootVpn, InvalidStartChangesNothing)
{
    TunnelHarness h;
    BootVpn boot(h.dir.folder(), *h.tunnel, h.scheduler());
    // CONFIG announces 9 bytes but only the 3 of "abc" follow, so the frame is refused and not
    // remembered: the owner x does not show up in settings().
    EXPECT_EQ(boot.start("START\nOWNER=x\nCONFIG=9\nabc"), "invalid_boot_profile");
    EXPECT_EQ(boot.settings(), "0\n");
    EXPECT_TRUE(h.statuses().empty());
}

TEST(BootVpn, EnablingWritesAnOwnerOnlyProfile)
{
    TunnelHarness h;
    // The folder exists with a wider mode; enabling narrows it.
    std::filesystem::create_directories(h.dir.paths().bootDir());
    ::chmod(h.dir.paths().bootDir().c_str(), 0755);
    BootVpn boot(h.dir.folder(), *h.tunnel, h.scheduler());
    const std::string frame = startFrame("{\"secret\":\"key\"}", "ENGINE=singbox\nOWNER=slot-7");
    ASSERT_EQ(boot.start(frame), "");
    ASSERT_EQ(boot.setEnabled(true), "");
    EXPECT_EQ(readFile(boot.profilePath()), frame);
    EXPECT_EQ(fileMode(boot.profilePath()), 0600u);
    EXPECT_EQ(fileMode(h.dir.paths().bootDir()), 0700u);
    EXPECT_EQ(boot.settings(), "1\nslot-7");

    // A new START while enabled replaces the profile.
    const std::string second = startFrame("{}", "ENGINE=singbox\nOWNER=slot-8");
    ASSERT_EQ(boot.start(second), "");
    EXPECT_EQ(readFile(boot.profilePath()), second);

    ASSERT_EQ(boot.setEnabled(false), "");
    EXPECT_FALSE(std::filesystem::exists(boot.profilePath()));
    // The owner of the remembered START is still named.
    EXPECT_EQ(boot.settings(), "0\nslot-8");
}

TEST(BootVpn, OwnerIsNotTakenFromTheConfiguration)
{
    TunnelHarness h;
    BootVpn boot(h.dir.folder(), *h.tunnel, h.scheduler());
    // The engine never gets it (it is no JSON), but it is remembered.
    ASSERT_EQ(boot.start(startFrame("x\nOWNER=intruder\n", "ENGINE=singbox")), "config_refused");
    // The OWNER line sits in the configuration body, after the header, so the owner behind the
    // flag line stays empty.
    EXPECT_EQ(boot.settings(), "0\n");
}

TEST(BootVpn, ValidProfileBringsTheTunnelUpAtStart)
{
    TunnelHarness h;
    writeProfile(h, startFrame(standIn("boot engine"), "ENGINE=singbox\nOWNER=slot-2"));
    BootVpn boot(h.dir.folder(), *h.tunnel, h.scheduler(), 1s);
    EXPECT_EQ(boot.settings(), "1\nslot-2");
    boot.startTimer();
    // startTimer() only schedules the first tick; it runs once the clock is advanced, even by 0
    // ms.
    EXPECT_TRUE(h.statuses().empty());
    h.advance(0ms);
    const auto firstTick = h.clock.now();
    EXPECT_EQ(h.statuses(), Statuses{"connecting"});
    EXPECT_TRUE(h.logHas("[helper] boot VPN: started"));
    h.passConnectedDelay();
    ASSERT_EQ(h.tunnel->currentStatus(), "connected");

    // After an engine death the next tick brings it back.
    const pid_t pid = h.enginePid();
    ::kill(pid, SIGKILL);
    h.tickAfterEngineEnd(pid);
    EXPECT_EQ(h.statuses(), (Statuses{"connecting", "connected", "error", "disconnected"}));
    // The next tick is due 1 s after the first.
    h.advance(std::chrono::duration_cast<std::chrono::milliseconds>(firstTick + 1s - h.clock.now()) - 1ms);
    EXPECT_EQ(h.tunnel->currentStatus(), "disconnected");
    h.advance(1ms);
    EXPECT_EQ(h.tunnel->currentStatus(), "connecting");
    h.passConnectedDelay();
    ASSERT_EQ(h.tunnel->currentStatus(), "connected");

    // STOP pauses it: ticks leave the tunnel down.
    boot.stop();
    EXPECT_EQ(h.tunnel->currentStatus(), "disconnected");
    // With a 1 s period, 3.5 s spans at least three tick times, at which an unpaused timer would
    // restart the tunnel.
    h.advance(3500ms);
    EXPECT_EQ(h.tunnel->currentStatus(), "disconnected");
    // The controller's end does not stop anything while enabled.
    boot.clientDisconnected();
    // The tunnel is already down, so its status could not show a second stop; the absent log line
    // does.
    EXPECT_FALSE(h.logHas("[helper] Stop: причина=обрыв соединения UI-контроллера"));
}

TEST(BootVpn, FailingTickIsLoggedAndRetried)
{
    TunnelHarness h;
    // Without the engine binary a start attempt fails, which sends the ticks down the failure
    // path.
    std::filesystem::remove(h.dir.paths().binDir() + "/sing-box");
    writeProfile(h, startFrame(standIn("x")));
    BootVpn boot(h.dir.folder(), *h.tunnel, h.scheduler(), 50ms);
    boot.startTimer();
    const auto failures = [&] {
        int n = 0;
        for (const auto& line : h.log.lines())
            n += line == "[helper] boot VPN: retry after failure";
        return n;
    };
    h.advance(0ms);
    EXPECT_EQ(failures(), 1);
    h.advance(49ms);
    EXPECT_EQ(failures(), 1);
    h.advance(1ms);
    EXPECT_EQ(failures(), 2);
}

TEST(BootVpn, UnusableProfilesLeaveTheBootVpnOff)
{
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"count mismatch", "START\nOWNER=a\nCONFIG=5\nabc"},
        {"not UTF-8", startFrame("\xff\xfe")},
        {"lower-case command", "start\nCONFIG=1\na"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TunnelHarness h;
        writeProfile(h, c.text);
        BootVpn boot(h.dir.folder(), *h.tunnel, h.scheduler(), 50ms);
        boot.startTimer();
        // At a 50 ms period this spans the tick times 0, 50 and 100 ms.
        h.advance(120ms);
        EXPECT_EQ(boot.settings(), "0\n");
        EXPECT_TRUE(h.statuses().empty());
        // The file is left where it is.
        EXPECT_EQ(readFile(boot.profilePath()), c.text);
    }
}

TEST(BootVpn, ControllerEndStopsTheTunnelWhenDisabled)
{
    TunnelHarness h;
    BootVpn boot(h.dir.folder(), *h.tunnel, h.scheduler());
    ASSERT_EQ(boot.start(startFrame(standIn("x"))), "");
    boot.clientDisconnected();
    EXPECT_EQ(h.tunnel->currentStatus(), "disconnected");
    EXPECT_TRUE(h.logHas("[helper] Stop: причина=обрыв соединения UI-контроллера"));
}

TEST(BootVpn, ProfileThatCannotBeWrittenKeepsTheBootVpnOff)
{
    TunnelHarness h;
    BootVpn boot(h.dir.folder(), *h.tunnel, h.scheduler());
    // A remembered START is needed first; without one setEnabled(true) would be refused before it
    // tried to write.
    ASSERT_EQ(boot.start(startFrame(standIn("x"))), "");
    // A file where the boot folder should be.
    std::ofstream(h.dir.paths().bootDir()) << "in the way";
    EXPECT_EQ(boot.setEnabled(true), "boot_profile_write_failed");
    EXPECT_EQ(boot.settings(), "0\nslot-1");
}
