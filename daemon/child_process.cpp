#include "daemon/child_process.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

// Runs in the forked child: only async-signal-safe calls until execve.
[[noreturn]] void execChild(const char* path, char* const* argv, char* const* envp, const char* workDir, int outFd,
                            bool discardStderr, int statusFd)
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    int err = 0;
    const int nullFd = discardStderr ? ::open("/dev/null", O_WRONLY) : -1;
    if (::dup2(outFd, STDOUT_FILENO) < 0 || ::dup2(discardStderr ? nullFd : outFd, STDERR_FILENO) < 0)
        err = errno;
    if (!err && workDir[0] != '\0' && ::chdir(workDir) != 0)
        err = errno;
    if (!err) {
        // Sockets and files the daemon holds must not leak into engines.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execve(path, argv, envp);
        err = errno;
    }
    while (::write(statusFd, &err, sizeof err) < 0 && errno == EINTR) {
    }
    ::_exit(127);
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
    const pid_t pid = ::fork();
    if (pid == 0)
        execChild(options.path.c_str(), argv.data(), envp.data(), options.workDir.c_str(), out[1],
                  options.discardStderr, status[1]);
    const int forkErrno = errno;
    ::close(out[1]);
    ::close(status[1]);
    if (pid < 0) {
        for (const int fd : {wake[0], wake[1], out[0], status[0]})
            ::close(fd);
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
        ::waitpid(pid, nullptr, 0);
        error = std::strerror(childErrno);
        return nullptr;
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, out[0], wake, options.onOutput));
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
        ::kill(_pid, signal);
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
        if (n <= 0)
            break;
        if (_onOutput)
            _onOutput(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    closeFd(_outputFd);
}

} // namespace orbvane::daemon
