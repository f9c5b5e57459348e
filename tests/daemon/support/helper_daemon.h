#pragma once

#include "daemon/child_process.h"
#include "tests/daemon/support/daemon_test_support.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orbvane::daemon::test {

// The built orbvane-helper program, started with the given options; its
// standard output and error are kept. Killed (with its process group) when
// it is destroyed and still runs.
class HelperDaemon {
public:
    explicit HelperDaemon(const std::vector<std::string>& args);
    ~HelperDaemon();
    HelperDaemon(const HelperDaemon&) = delete;
    HelperDaemon& operator=(const HelperDaemon&) = delete;

    static std::string programPath();

    bool started() const { return static_cast<bool>(_process); }
    pid_t pid() const;
    void signal(int signal);
    // The exit status when it ended within the time-out (-1 for an end by a
    // signal).
    std::optional<int> exitWithin(std::chrono::milliseconds timeout);
    std::string output() const;
    // A client once the socket at socketPath answers, else null.
    std::unique_ptr<Client> connect(const std::string& socketPath,
                                    std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));

private:
    std::unique_ptr<ChildProcess> _process;
    mutable std::mutex _mutex;
    std::string _output;
};

} // namespace orbvane::daemon::test
