// A daemon that ended without ending its engine leaves it running; the next
// one ends it by its record, and only when the pid still names the very
// process recorded: same start time, same executable.

#include "daemon/child_process.h"
#include "daemon/engine_pid_file.h"
#include "daemon/folder_files.h"

#include "tests/daemon/support/daemon_test_support.h"
#include "tests/daemon/support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <signal.h>

using namespace orbvane::daemon;
using namespace orbvane::daemon::test;
using namespace std::chrono_literals;

namespace {

// Starts path inside the support folder with its output thrown away. A failed launch is reported
// here with its reason and gives null, so callers must check the result before using it.
std::unique_ptr<ChildProcess> launch(const SupportDir& dir, const std::string& path,
                                     const std::vector<std::string>& args)
{
    ChildProcess::Options options;
    options.path = path;
    options.args = args;
    options.workDirFd = dir.folder().runFd();
    options.onOutput = [](std::string_view) {};
    std::string error;
    auto child = ChildProcess::launch(options, error);
    EXPECT_TRUE(child) << error;
    return child;
}

// "<pid> <start time> <executable>\n" with one field replaced.
std::string withField(const std::string& record, int field, const std::string& value)
{
    // In "123 456 /bin/x\n" the two spaces are at 3 and 7. Field 1 keeps "123 " and everything
    // from the second space on; any other field number replaces the executable, and the newline
    // cut off with it is put back.
    const std::size_t first = record.find(' ');
    const std::size_t second = record.find(' ', first + 1);
    if (field == 1)
        return record.substr(0, first + 1) + value + record.substr(second);
    return record.substr(0, second + 1) + value + "\n";
}

} // namespace

TEST(EnginePidFile, EndsOnlyTheProcessItRecorded)
{
    struct Case {
        const char* name;
        std::function<std::string(const std::string& record)> stored;
        bool ended;
        // The engine's file is replaced after the record (an update).
        bool replaced = false;
    };
    // The last case loses just its final newline: its three fields still read as whole, yet the
    // record must be refused.
    const Case cases[] = {
        {"as recorded", [](const std::string& record) { return record; }, true},
        {"its file replaced since", [](const std::string& record) { return record; }, true, true},
        {"another start time",
         [](const std::string& record) {
             // For "123 456 /bin/x\n" this takes 7 - 3 - 1 = 3 characters from position 4, "456".
             // One more gives a well-formed number that fits no running process with this pid.
             const std::string start =
                 record.substr(record.find(' ') + 1, record.find(' ', record.find(' ') + 1) - record.find(' ') - 1);
             return withField(record, 1, std::to_string(std::stoull(start) + 1));
         },
         false},
        {"another executable", [](const std::string& record) { return withField(record, 2, "/usr/bin/sleep"); }, false},
        {"no record", [](const std::string&) { return std::string("garbage\n"); }, false},
        {"cut short", [](const std::string& record) { return record.substr(0, record.size() - 1); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportDir dir;
        const std::string engine = dir.paths().binDir() + "/sing-box";
        // A real program under the engine's name, so that the record holds a path the test
        // controls. It sleeps 30 seconds, long enough to be still running when it is checked.
        std::filesystem::copy_file("/bin/sleep", engine);
        ::chmod(engine.c_str(), 0755);
        auto process = launch(dir, engine, {"30"});
        ASSERT_TRUE(process);
        const EnginePidFile record(dir.folder().runFd(), "singbox.pid");
        ASSERT_EQ(record.record(process->pid()), "");
        // The process goes on running from the removed file while a new one takes its path. The
        // remove comes first because copy_file without options refuses an existing target.
        if (c.replaced) {
            std::filesystem::remove(engine);
            std::filesystem::copy_file("/bin/sleep", engine);
        }
        const std::string path = dir.paths().dataDir() + "/singbox.pid";
        const std::string recorded = readFile(path);
        // Searching backwards from 0 matches at the very start or not at all; the space keeps pid
        // 12 from matching 123.
        EXPECT_EQ(recorded.rfind(std::to_string(process->pid()) + " ", 0), 0u) << recorded;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // endLeftover reads it.
        std::ofstream(path) << c.stored(recorded);

        ManualScheduler clock;
        const auto ended = record.endLeftover(clock, 3s);
        // The record goes in each case, also when its process is left alone.
        EXPECT_FALSE(std::filesystem::exists(path));
        if (c.ended) {
            EXPECT_EQ(ended, process->pid());
            EXPECT_EQ(process->waitExit(), -1);
        } else {
            EXPECT_EQ(ended, std::nullopt);
            EXPECT_TRUE(process->running());
        }
    }
}

TEST(EnginePidFile, EngineIgnoringSigtermIsKilledAfterTheGrace)
{
    SupportDir dir;
    dir.installStandInEngine();
    ASSERT_EQ(writeFileAtomically(dir.folder().runFd(), "config", "STANDIN_IGNORE_TERM", 0600), "");
    auto engine = launch(dir, dir.paths().binDir() + "/sing-box", {"run", "-c", dir.paths().dataDir() + "/config"});
    ASSERT_TRUE(engine);
    // Once it wrote its pid, it ignores SIGTERM.
    ASSERT_TRUE(eventually([&] { return !readFile(dir.paths().dataDir() + "/standin-engine.pid").empty(); }));
    const EnginePidFile record(dir.folder().runFd(), "singbox.pid");
    ASSERT_EQ(record.record(engine->pid()), "");

    ManualScheduler clock;
    std::atomic<bool> ended = false;
    std::thread ending([&] {
        EXPECT_EQ(record.endLeftover(clock, 3s), engine->pid());
        ended = true;
    });
    // endLeftover blocks its own thread. The clock may move once the grace timer is set; moved
    // earlier, it would not count towards the 3 seconds.
    ASSERT_TRUE(eventually([&] { return clock.pending() == 1; }));
    // One millisecond short of the grace. The real pause after it gives a kill that came too early
    // time to show.
    clock.advance(2999ms);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(engine->running());
    clock.advance(1ms);
    ending.join();
    EXPECT_EQ(engine->waitExit(), -1);
}
