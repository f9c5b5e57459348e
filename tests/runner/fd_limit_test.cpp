/*
 * Checks how the soft limit on open file descriptors is raised, with the system calls and the log
 * replaced by functions working on a struct in memory. Each test sets a starting soft and hard
 * limit, runs the raise once, then looks at the resulting limits and the logged lines. The last
 * test is different: it changes the real limit of the test process and has to put it back.
 */
#include "runner/fd_limit.h"

#include <gtest/gtest.h>

#include <vector>

using namespace orbvane;

namespace {

// The functions handed out by system() capture this object's address, so it must outlive the
// FdLimitSystem. They read the fields at call time, which lets a test set getFails after
// construction.
struct FakeLimits {
    FakeLimits(rlim_t soft = 0, rlim_t hard = 0, rlim_t accept = RLIM_INFINITY)
        : current{soft, hard}, acceptUpTo(accept)
    {
    }
    rlimit current{};
    rlim_t acceptUpTo = RLIM_INFINITY;
    bool getFails = false;
    std::vector<std::string> lines;
    int setCalls = 0;

    FdLimitSystem system()
    {
        FdLimitSystem s;
        s.get = [this](rlimit* l) {
            if (getFails)
                return -1;
            *l = current;
            return 0;
        };
        s.set = [this](const rlimit* l) {
            ++setCalls;
            // A refused request leaves current untouched, as a failed setrlimit would, but has
            // already been counted in setCalls.
            if (l->rlim_cur > acceptUpTo)
                return -1;
            current = *l;
            return 0;
        };
        s.log = [this](const std::string& line) { lines.push_back(line); };
        return s;
    }
};

} // namespace

// The hard limit of 4096 is under the usual target of 10240, so it becomes the target itself; the
// hard limit must stay as it was.
TEST(FdLimit, RaisesToHardLimitBelowTenThousand)
{
    FakeLimits f(256, 4096);
    raiseFileDescriptorLimitWith(f.system());
    EXPECT_EQ(f.current.rlim_cur, 4096u);
    EXPECT_EQ(f.current.rlim_max, 4096u);
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0], "[fd-limit] лимит дескрипторов поднят: 256 → 4096");
}

// The first request, 10240, is over the accepted 5120 and fails; its half is accepted. One line is
// logged for the final value, none for the refused try.
TEST(FdLimit, UnlimitedHardLimitTargets10240AndHalvesWhenRefused)
{
    FakeLimits f(256, RLIM_INFINITY, 5120);
    raiseFileDescriptorLimitWith(f.system());
    EXPECT_EQ(f.current.rlim_cur, 5120u);
    EXPECT_EQ(f.current.rlim_max, RLIM_INFINITY);
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0], "[fd-limit] лимит дескрипторов поднят: 256 → 5120");
}

TEST(FdLimit, AlreadyHighEnoughChangesNothingSilently)
{
    FakeLimits f(10240, RLIM_INFINITY);
    raiseFileDescriptorLimitWith(f.system());
    EXPECT_EQ(f.setCalls, 0);
    EXPECT_TRUE(f.lines.empty());
}

// 10240 and 5120 are both refused, and the next half, 2560, would be lower than the present 3000,
// so the search ends there and the soft limit stays.
TEST(FdLimit, GivesUpWhenHalvingReachesTheOldLimit)
{
    FakeLimits f(3000, RLIM_INFINITY, 0);
    raiseFileDescriptorLimitWith(f.system());
    EXPECT_EQ(f.current.rlim_cur, 3000u);
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0], "[fd-limit] поднять лимит не удалось, остаётся 3000");
}

TEST(FdLimit, GetFailureIsLogged)
{
    FakeLimits f;
    f.getFails = true;
    raiseFileDescriptorLimitWith(f.system());
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0], "[fd-limit] getrlimit не сработал, лимит остаётся системным");
}

// The process-wide call runs once: the application delegate and the main
// window both ask, and only the first may touch the limit.
TEST(FdLimit, ProcessWideCallActsOnlyOnce)
{
    // This uses up the one permitted run, if nothing earlier in the process has done so.
    raiseFileDescriptorLimit();
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    // With a hard limit of 1048576 the target is 10240 and the lowered value 5120, which a second
    // run would visibly raise. The hard limit is kept, because an unprivileged process could not
    // raise it again.
    const rlim_t target = original.rlim_max < 10240 ? original.rlim_max : 10240;
    const rlimit lowered{.rlim_cur = target / 2, .rlim_max = original.rlim_max};
    if (lowered.rlim_cur < 128)
        GTEST_SKIP() << "hard limit too low to lower safely";
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);

    raiseFileDescriptorLimit();
    rlimit after{};
    getrlimit(RLIMIT_NOFILE, &after);
    // The original limit is restored before the check, so a failed expectation does not leave
    // later tests with the lowered one.
    setrlimit(RLIMIT_NOFILE, &original);
    EXPECT_EQ(after.rlim_cur, lowered.rlim_cur);
}
