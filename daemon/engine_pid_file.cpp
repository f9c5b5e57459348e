#include "daemon/engine_pid_file.h"

#include "daemon/delayed_task.h"
#include "daemon/folder_files.h"
#include "daemon/unique_fd.h"

#include <cerrno>
#include <climits>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orbvane::daemon {

namespace {

// What identifies a process beyond its pid: its start time (in clock ticks
// after boot) and the executable it runs.
struct ProcessIdentity {
    std::string startTime;
    std::string executable;

    friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

// Called directly: glibc 2.36 declares its wrappers without C linkage for
// C++.
int openProcess(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

void signalProcess(int process, int signal)
{
    ::syscall(SYS_pidfd_send_signal, process, signal, nullptr, 0);
}

// The process group of pid, or 0.
pid_t processGroupOf(pid_t pid)
{
    const pid_t group = ::getpgid(pid);
    return group > 0 ? group : 0;
}

std::optional<ProcessIdentity> identityOf(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream in(proc + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return std::nullopt;
    // The command name in parentheses may hold anything; the fields after
    // it are plain. The first of them is field 3 (state); the start time is
    // field 22.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::vector<std::string> after;
    for (std::string field; fields >> field;)
        after.push_back(field);
    if (after.size() < 20)
        return std::nullopt;
    char target[PATH_MAX];
    const ssize_t length = ::readlink((proc + "/exe").c_str(), target, sizeof target);
    if (length <= 0)
        return std::nullopt;
    ProcessIdentity identity;
    identity.startTime = after[19];
    identity.executable.assign(target, static_cast<std::size_t>(length));
    // An engine whose file was replaced since (an update) is still the one
    // recorded.
    constexpr std::string_view kReplaced = " (deleted)";
    if (identity.executable.ends_with(kReplaced))
        identity.executable.resize(identity.executable.size() - kReplaced.size());
    return identity;
}

} // namespace

EnginePidFile::EnginePidFile(int runFd, std::string name) : _runFd(runFd), _name(std::move(name)) {}

std::string EnginePidFile::record(pid_t pid) const
{
    const auto identity = identityOf(pid);
    if (!identity)
        return "process " + std::to_string(pid) + " cannot be read";
    return writeFileAtomically(
        _runFd, _name, std::to_string(pid) + " " + identity->startTime + " " + identity->executable + "\n", 0600);
}

void EnginePidFile::remove() const
{
    ::unlinkat(_runFd, _name.c_str(), 0);
}

std::optional<pid_t> EnginePidFile::endLeftover(Scheduler& scheduler, std::chrono::milliseconds grace) const
{
    const auto text = readFileIn(_runFd, _name, 8192);
    remove();
    if (!text || text->empty() || text->back() != '\n')
        return std::nullopt;
    std::istringstream in(text->substr(0, text->size() - 1));
    long pid = 0;
    ProcessIdentity recorded;
    if (!(in >> pid >> recorded.startTime) || pid <= 1 || pid > INT_MAX || in.get() != ' ' ||
        !std::getline(in, recorded.executable))
        return std::nullopt;
    const auto engine = static_cast<pid_t>(pid);
    // The descriptor holds on to this very process: once it is checked,
    // the pid cannot come to mean another one behind the daemon's back.
    const UniqueFd process(openProcess(engine));
    if (!process || identityOf(engine) != recorded)
        return std::nullopt;
    // The engine was started as the leader of its own group, which holds
    // whatever it started in turn; one that left the group is ended alone.
    const auto end = [&process, engine, wholeGroup = processGroupOf(engine) == engine](int signal) {
        if (wholeGroup)
            ::kill(-engine, signal);
        else
            signalProcess(process.get(), signal);
    };
    end(SIGTERM);
    DelayedTask forceAfterGrace(scheduler);
    forceAfterGrace.schedule(grace, [&end] { end(SIGKILL); });
    pollfd ended{process.get(), POLLIN, 0};
    while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
    }
    return engine;
}

} // namespace orbvane::daemon
