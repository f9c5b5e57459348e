#include "daemon/child_process.h"

#include "daemon/fork_thread.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orbvane::daemon {

namespace {

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& add : extra)
            replaced = replaced || std::string_view(add).substr(0, add.find('=')) == name;
        if (!replaced)
            env.emplace_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (auto& t : texts)
        out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A child that stops reading early only ends the write: the input is a
// socket, written without SIGPIPE, whatever the process does with that
// signal.
void sendAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

struct ExecPlan {
    const char* path;
    int executableFd;
    char* const* argv;
    char* const* envp;
    int workDirFd;
    int outFd;
    // -1: the null device.
    int inFd;
    bool discardStderr;
    int statusFd;
    pid_t daemon;
};

// Runs the checked open file, not what its path names now; returns only
// when that fails. A script ("#!") is run by its interpreter, which the
// kernel hands "/dev/fd/N" to reopen: that is the checked file too, but only
// while descriptor N stays open across the exec. So when the first try ends
// with ENOENT (what the kernel answers for a script on a descriptor closed
// at exec), the descriptor is kept open for the interpreter and the exec is
// tried once more. Programs thus never inherit it; scripts get an O_PATH
// descriptor of their own file, which grants nothing the path does not.
void execCheckedFile(const ExecPlan& plan)
{
    ::fexecve(plan.executableFd, plan.argv, plan.envp);
    if (errno != ENOENT || ::fcntl(plan.executableFd, F_SETFD, 0) != 0)
        return;
    ::fexecve(plan.executableFd, plan.argv, plan.envp);
}

// Runs in the forked child: only async-signal-safe calls until execve.
[[noreturn]] void execChild(const ExecPlan& plan)
{
    int err = 0;
    // A group of its own, so that ending the child ends whatever it
    // started; SIGTERM when the daemon ends, so that no engine outlives it
    // (unless it ignores SIGTERM: then the pid file ends it at the next
    // start). Checked after the request, since the daemon may have ended
    // before it.
    if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0)
        err = errno;
    if (!err && ::getppid() != plan.daemon)
        ::_exit(127);
    // Handlers end with execve, ignored signals would not: a daemon started
    // with SIGINT or SIGHUP ignored (from a script, or nohup) must not hand
    // that on, nor its own ignored SIGPIPE.
    for (int number = 1; number < NSIG; ++number)
        ::signal(number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int nullFd = ::open("/dev/null", O_RDWR);
    if (!err &&
        (::dup2(plan.inFd >= 0 ? plan.inFd : nullFd, STDIN_FILENO) < 0 || ::dup2(plan.outFd, STDOUT_FILENO) < 0 ||
         ::dup2(plan.discardStderr ? nullFd : plan.outFd, STDERR_FILENO) < 0))
        err = errno;
    if (!err && plan.workDirFd >= 0 && ::fchdir(plan.workDirFd) != 0)
        err = errno;
    if (!err) {
        // Sockets and files the daemon holds must not leak into engines.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        if (plan.executableFd >= 0)
            execCheckedFile(plan);
        else
            ::execve(plan.path, plan.argv, plan.envp);
        err = errno;
    }
    while (::write(plan.statusFd, &err, sizeof err) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// The system's description of why an exec failed, with what the person who
// installed the program can do about the common cases.
std::string launchFailure(int error)
{
    const std::string text = std::strerror(error);
    switch (error) {
    case ENOENT:
        return text + " (the program, or the interpreter its \"#!\" line names, is missing)";
    case ENOEXEC:
        return text + " (the file is neither a program for this system nor a script starting with \"#!\")";
    case EACCES:
        return text + " (the file, or the interpreter its \"#!\" line names, is not executable)";
    case ETXTBSY:
        return text + " (the file is open for writing; wait until it is fully installed)";
    default:
        return text;
    }
}

} // namespace

std::unique_ptr<ChildProcess> ChildProcess::launch(const Options& options, std::string& error)
{
    std::vector<std::string> argTexts{options.path};
    argTexts.insert(argTexts.end(), options.args.begin(), options.args.end());
    std::vector<std::string> envTexts = mergedEnvironment(options.extraEnv);
    const auto argv = pointers(argTexts);
    const auto envp = pointers(envTexts);

    // The wake pipe is what lets detachOutput() stop the reader while the
    // child still runs; without it no child is started.
    int wake[2];
    int out[2];
    int status[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        ::close(wake[0]);
        ::close(wake[1]);
        return nullptr;
    }
    if (::pipe2(status, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        for (const int fd : {wake[0], wake[1], out[0], out[1]})
            ::close(fd);
        return nullptr;
    }
    int in[2] = {-1, -1};
    if (options.input && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) {
        error = std::strerror(errno);
        for (const int fd : {wake[0], wake[1], out[0], out[1], status[0], status[1]})
            ::close(fd);
        return nullptr;
    }
    const ExecPlan plan{options.path.c_str(),
                        options.executableFd,
                        argv.data(),
                        envp.data(),
                        options.workDirFd,
                        out[1],
                        in[0],
                        options.discardStderr,
                        status[1],
                        ::getpid()};
    int forkErrno = 0;
    const pid_t pid = ForkThread::instance().fork([&plan] { execChild(plan); }, forkErrno);
    // Also here, so that the group exists before anyone signals it.
    if (pid > 0)
        ::setpgid(pid, pid);
    ::close(out[1]);
    ::close(status[1]);
    closeFd(in[0]);
    if (pid < 0) {
        for (const int fd : {wake[0], wake[1], out[0], status[0]})
            ::close(fd);
        closeFd(in[1]);
        error = std::strerror(forkErrno);
        return nullptr;
    }
    int childErrno = 0;
    ssize_t got;
    do {
        got = ::read(status[0], &childErrno, sizeof childErrno);
    } while (got < 0 && errno == EINTR);
    ::close(status[0]);
    if (got == sizeof childErrno) {
        for (const int fd : {wake[0], wake[1], out[0]})
            ::close(fd);
        closeFd(in[1]);
        ::waitpid(pid, nullptr, 0);
        error = launchFailure(childErrno);
        return nullptr;
    }
    // The reader runs before the input is written, so a child that answers
    // before it has read everything cannot block the write.
    auto child = std::unique_ptr<ChildProcess>(new ChildProcess(pid, out[0], wake, options.onOutput));
    if (options.input)
        sendAll(in[1], *options.input);
    closeFd(in[1]);
    return child;
}

ChildProcess::ChildProcess(pid_t pid, int outputFd, const int (&wakePipe)[2], OutputHandler onOutput)
    : _pid(pid), _outputFd(outputFd), _wakePipe{wakePipe[0], wakePipe[1]}, _onOutput(std::move(onOutput))
{
    _reader = std::thread([this] { readOutput(); });
}

ChildProcess::~ChildProcess()
{
    detachOutput();
    if (running()) {
        sendSignal(SIGKILL);
        waitExit();
    }
    closeFd(_wakePipe[0]);
    closeFd(_wakePipe[1]);
}

bool ChildProcess::running()
{
    std::lock_guard guard(_mutex);
    if (_reaped)
        return false;
    int status = 0;
    const pid_t r = ::waitpid(_pid, &status, WNOHANG);
    if (r == _pid || (r < 0 && errno == ECHILD)) {
        _reaped = true;
        _exitStatus = r == _pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return !_reaped;
}

void ChildProcess::sendSignal(int signal)
{
    std::lock_guard guard(_mutex);
    if (!_reaped)
        ::kill(-_pid, signal);
}

int ChildProcess::waitExit()
{
    // Waits for the end without reaping and without the lock, so a signal
    // can still be sent meanwhile: until it is reaped below, the pid stays
    // this child's.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(_pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    std::lock_guard guard(_mutex);
    if (_reaped)
        return _exitStatus;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(_pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    _reaped = true;
    _exitStatus = r == _pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return _exitStatus;
}

bool ChildProcess::endsWithin(std::chrono::milliseconds timeout)
{
    if (!running())
        return true;
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, _pid, 0));
    if (process < 0) {
        std::this_thread::sleep_for(timeout);
        return !running();
    }
    pollfd ended{process, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&ended, 1, static_cast<int>(left.count())) >= 0 || errno != EINTR)
            break;
    }
    ::close(process);
    return !running();
}

void ChildProcess::detachOutput()
{
    if (!_reader.joinable())
        return;
    if (_wakePipe[1] >= 0) {
        const char byte = 1;
        while (::write(_wakePipe[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    _reader.join();
}

void ChildProcess::drainOutput()
{
    if (_reader.joinable())
        _reader.join();
}

void ChildProcess::readOutput()
{
    char buffer[65536];
    for (;;) {
        pollfd fds[2] = {{_outputFd, POLLIN, 0}, {_wakePipe[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (fds[1].revents & POLLIN))
            break;
        const ssize_t n = ::read(_outputFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (_onOutput)
                _onOutput({});
            break;
        }
        if (_onOutput)
            _onOutput(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    closeFd(_outputFd);
}

} // namespace orbvane::daemon
