// Out of file descriptors the daemon must still be able to stop what it
// started: a stop that waits for a thread nobody can wake would hold the
// tunnel's operation lock for ever.

#include "daemon/child_process.h"
#include "daemon/system/netlink_path_watch.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace orbvane::daemon;

namespace {

// Takes every descriptor below a small limit, then gives back `free` of them.
void leaveFreeDescriptors(int free)
{
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 128;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    for (int i = 0; i < free && !taken.empty(); ++i) {
        ::close(taken.back());
        taken.pop_back();
    }
}

// Runs body in a child process that a hang cannot keep alive.
void runBounded(const std::function<void()>& body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(5);
            body();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

TEST(DescriptorExhaustion, PathWatchStopReturns)
{
    for (const int free : {0, 1, 2, 3}) {
        SCOPED_TRACE(free);
        runBounded([free] {
            NetlinkPathWatch watch;
            // A sanitizer build checks an object's type by probing its
            // memory through a pipe, which fails once every descriptor is
            // taken: have the type checked (and remembered) while some are
            // free. Stopping a watch that never started does nothing.
            static_cast<NetworkPathWatch&>(watch).stop();
            leaveFreeDescriptors(free);
            watch.start([] {});
            watch.stop();
        });
    }
}

TEST(DescriptorExhaustion, EngineLaunchFailsOrCanBeEnded)
{
    for (const int free : {0, 2, 4, 5, 6, 8}) {
        SCOPED_TRACE(free);
        runBounded([free] {
            ChildProcess::Options options;
            options.path = "/bin/sleep";
            options.args = {"30"};
            options.onOutput = [](std::string_view) {};
            leaveFreeDescriptors(free);
            std::string error;
            auto child = ChildProcess::launch(options, error);
            if (!child && error.empty())
                std::_Exit(1);
            // The child stays up: ending it must not wait for its output.
            child.reset();
        });
    }
}
