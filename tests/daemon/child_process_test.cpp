// Children lead a process group of their own and end with the daemon, but
// not with the thread that happened to start them; their standard input is
// what the caller gives, never the daemon's own.

#include "daemon/child_process.h"
#include "daemon/system/posix_command_runner.h"
#include "daemon/unique_fd.h"

#include "tests/daemon/support/daemon_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orbvane::daemon;
using namespace orbvane::daemon::test;
using namespace std::chrono_literals;

// Connection and timer threads end all the time; an engine one of them
// started must keep running.
TEST(ChildProcess, OutlivesTheThreadThatStartedIt)
{
    std::unique_ptr<ChildProcess> child;
    std::thread([&] {
        ChildProcess::Options options;
        options.path = "/bin/sleep";
        options.args = {"30"};
        std::string error;
        child = ChildProcess::launch(options, error);
    }).join();
    ASSERT_TRUE(child);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(child->running());
}

TEST(ChildProcess, SignalReachesItsWholeProcessGroup)
{
    std::mutex mutex;
    std::string output;
    ChildProcess::Options options;
    options.path = "/bin/sh";
    options.args = {"-c", "sleep 30 & echo $!; wait"};
    options.onOutput = [&](std::string_view chunk) {
        std::lock_guard guard(mutex);
        output.append(chunk);
    };
    std::string error;
    auto child = ChildProcess::launch(options, error);
    ASSERT_TRUE(child) << error;
    pid_t helper = 0;
    ASSERT_TRUE(eventually([&] {
        std::lock_guard guard(mutex);
        if (output.find('\n') == std::string::npos)
            return false;
        helper = static_cast<pid_t>(std::stol(output));
        return true;
    }));
    EXPECT_EQ(::getpgid(helper), child->pid());
    child->sendSignal(SIGTERM);
    EXPECT_EQ(child->waitExit(), -1);
    // The helper ends too (a zombie of whoever adopted it at most).
    EXPECT_TRUE(eventually([&] {
        const std::string stat = readFile("/proc/" + std::to_string(helper) + "/stat");
        const auto close = stat.rfind(')');
        return stat.empty() || (close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z');
    }));
}

// A daemon started with signals ignored (from a script, or nohup) hands
// none of that on: an engine must still end on SIGINT or SIGHUP.
TEST(ChildProcess, StartsWithNoSignalIgnored)
{
    const auto oldInt = ::signal(SIGINT, SIG_IGN);
    const auto oldHup = ::signal(SIGHUP, SIG_IGN);
    std::string status;
    ChildProcess::Options options;
    options.path = "/bin/cat";
    options.args = {"/proc/self/status"};
    options.onOutput = [&](std::string_view chunk) { status.append(chunk); };
    std::string error;
    auto child = ChildProcess::launch(options, error);
    ::signal(SIGINT, oldInt);
    ::signal(SIGHUP, oldHup);
    ASSERT_TRUE(child) << error;
    child->drainOutput();
    EXPECT_EQ(child->waitExit(), 0);
    EXPECT_NE(status.find("SigIgn:\t0000000000000000\n"), std::string::npos) << status;
}

TEST(ChildProcess, StandardInputIsTheGivenBytesElseEmpty)
{
    PosixCommandRunner runner;
    struct Case {
        const char* name;
        std::optional<std::string> input;
        std::string output;
    };
    const Case cases[] = {
        {"given bytes, then the end", "nat on en0\nblock drop\n", "nat on en0\nblock drop\n"},
        {"an empty input", "", ""},
        // Never the test's (or the daemon's) own standard input: cat would
        // wait on it.
        {"no input", std::nullopt, ""},
        {"more than a socket buffer", std::string(1 << 20, 'x'), std::string(1 << 20, 'x')},
    };
    for (const auto& c : cases) {
        const CommandResult result = runner.run("/bin/cat", {}, c.input);
        EXPECT_TRUE(result.started) << c.name;
        EXPECT_EQ(result.exitStatus, 0) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
    }
    // A tool that reads nothing and ends does not hold up the caller.
    EXPECT_EQ(runner.run("/bin/true", {}, std::string(1 << 20, 'x')).exitStatus, 0);
}

// --- programs run from a checked descriptor

namespace {

// A file of the test's with the given text and mode, removed with it.
class ProgramFile {
public:
    ProgramFile(const std::string& text, mode_t mode)
    {
        char pattern[] = "/tmp/orbvane-program-XXXXXX";
        const int fd = ::mkstemp(pattern);
        _path = pattern;
        if (fd >= 0) {
            const ssize_t written = ::write(fd, text.data(), text.size());
            (void)written;
            ::fchmod(fd, mode);
            ::close(fd);
        }
    }
    ~ProgramFile() { ::unlink(_path.c_str()); }
    ProgramFile(const ProgramFile&) = delete;
    ProgramFile& operator=(const ProgramFile&) = delete;

    const std::string& path() const { return _path; }

private:
    std::string _path;
};

// Launches path from a descriptor opened as the daemon opens engines; the
// output, or nothing with error set.
std::optional<std::string> runChecked(const std::string& path, const std::vector<std::string>& args, std::string& error)
{
    const UniqueFd fd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    std::string output;
    ChildProcess::Options options;
    options.path = path;
    options.args = args;
    options.executableFd = fd.get();
    options.onOutput = [&output](std::string_view chunk) { output.append(chunk); };
    const auto child = ChildProcess::launch(options, error);
    if (!child)
        return std::nullopt;
    child->drainOutput();
    child->waitExit();
    return output;
}

} // namespace

TEST(ChildProcess, ScriptRunsFromItsCheckedDescriptor)
{
    // The interpreter reads the script through /dev/fd/N, so the file that
    // was checked is the one it reads; a program run after it inherits no
    // such descriptor.
    const ProgramFile script("#!/bin/sh\necho \"script ran $*\"\n", 0755);
    std::string error;
    const auto output = runChecked(script.path(), {"a", "b"}, error);
    ASSERT_TRUE(output) << error;
    EXPECT_EQ(output, "script ran a b\n");

    const ProgramFile program("", 0755);
    std::filesystem::copy_file("/bin/ls", program.path(), std::filesystem::copy_options::overwrite_existing);
    const auto listing = runChecked(program.path(), {"/proc/self/fd"}, error);
    ASSERT_TRUE(listing) << error;
    // Standard input, output and error, and the folder ls reads.
    EXPECT_EQ(listing, "0\n1\n2\n3\n");
}

TEST(ChildProcess, LaunchFailuresSayWhatToMend)
{
    struct Case {
        const char* name;
        std::string text;
        mode_t mode;
        std::string reason;
    };
    const Case cases[] = {
        {"a script whose interpreter is missing", "#!/nonexistent/interpreter\n", 0755,
         "No such file or directory (the program, or the interpreter its \"#!\" line names, is missing)"},
        {"a text file without \"#!\"", "just words\n", 0755,
         "Exec format error (the file is neither a program for this system nor a script starting with \"#!\")"},
        {"a file that is not executable", "#!/bin/sh\necho hi\n", 0644,
         "Permission denied (the file, or the interpreter its \"#!\" line names, is not executable)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramFile file(c.text, c.mode);
        std::string error;
        EXPECT_EQ(runChecked(file.path(), {}, error), std::nullopt);
        EXPECT_EQ(error, c.reason);
    }
}
