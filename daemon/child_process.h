#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace orbvane::daemon {

// A child process started with fork/execve whose standard output and
// standard error go into one pipe; a reader thread hands every chunk that
// arrives to the output handler until the output is detached.
class ChildProcess {
public:
    using OutputHandler = std::function<void(std::string_view chunk)>;

    struct Options {
        std::string path;
        std::vector<std::string> args;
        std::string workDir{};
        // "NAME=value" entries added to (or replacing in) the daemon's own
        // environment.
        std::vector<std::string> extraEnv{};
        OutputHandler onOutput;
        // Standard error to the null device instead of the output pipe.
        bool discardStderr = false;
    };

    // The started child, or nothing with error set to the system's
    // description of why it could not be started.
    static std::unique_ptr<ChildProcess> launch(const Options& options, std::string& error);

    // Detaches the output and kills and reaps a child still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return _pid; }
    bool running();
    void sendSignal(int signal);
    // Waits for the child to end and reaps it; its exit status (0-255), or
    // -1 when it ended by a signal. sendSignal() may be called meanwhile.
    int waitExit();
    // Stops the reader: nothing more reaches the output handler.
    void detachOutput();
    // Waits until the child's output has ended and every chunk was handled.
    void drainOutput();

private:
    ChildProcess(pid_t pid, int outputFd, const int (&wakePipe)[2], OutputHandler onOutput);
    void readOutput();

    std::mutex _mutex;
    const pid_t _pid;
    bool _reaped = false;
    int _exitStatus = -1;
    int _outputFd;
    int _wakePipe[2] = {-1, -1};
    OutputHandler _onOutput;
    std::thread _reader;
};

} // namespace orbvane::daemon
