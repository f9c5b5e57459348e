#pragma once

#include <chrono>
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
//
// Each child leads a process group of its own, which its signals reach
// whole (helpers an engine starts end with it), and gets SIGTERM from the
// kernel when the daemon ends, however it ends.
class ChildProcess {
public:
    // A chunk of output as it arrived; an empty chunk once when the output
    // has ended (never after detachOutput()).
    using OutputHandler = std::function<void(std::string_view chunk)>;

    struct Options {
        // The program's path, which is also its first argument.
        std::string path;
        std::vector<std::string> args;
        // When set, the program run is this open file, not what path names
        // now: the file that was checked is the file that runs.
        int executableFd = -1;
        // The child's working folder, when set.
        int workDirFd = -1;
        // "NAME=value" entries added to (or replacing in) the daemon's own
        // environment.
        std::vector<std::string> extraEnv;
        OutputHandler onOutput;
        // Standard error to the null device instead of the output pipe.
        bool discardStderr = false;
        // Standard input: a pipe that gets these bytes and is then closed.
        // Without them the null device, so no child ever waits on the
        // daemon's own standard input.
        std::optional<std::string> input;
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
    // Signals the child's whole process group, as long as the child is not
    // reaped (so the group is still its own).
    void sendSignal(int signal);
    // Waits for the child to end and reaps it; its exit status (0-255), or
    // -1 when it ended by a signal. sendSignal() may be called meanwhile.
    int waitExit();
    // Waits up to timeout for the child to end, without reaping it; true
    // when it has ended.
    bool endsWithin(std::chrono::milliseconds timeout);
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
