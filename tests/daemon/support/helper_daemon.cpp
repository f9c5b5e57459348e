/*
 * Runs the built helper program as a child process and gives a test handles to signal it, wait for
 * its end, read its output and reach its socket. Output comes in through a callback that appends
 * to one string under a mutex, and output() copies that string under the same mutex.
 */
#include "tests/daemon/support/helper_daemon.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace orbvane::daemon::test {

HelperDaemon::HelperDaemon(const std::vector<std::string>& args)
{
    ChildProcess::Options options;
    options.path = programPath();
    options.args = args;
    options.onOutput = [this](std::string_view chunk) {
        std::lock_guard guard(_mutex);
        _output.append(chunk);
    };
    std::string error;
    _process = ChildProcess::launch(options, error);
    // A failed launch is recorded, but construction goes on with a null _process, so the other
    // methods check it before use.
    EXPECT_TRUE(_process) << error;
}

HelperDaemon::~HelperDaemon()
{
    if (_process && _process->running()) {
        _process->sendSignal(SIGKILL);
        // SIGKILL cannot be caught, so this wait does not depend on the program's cooperation.
        _process->waitExit();
    }
}

std::string HelperDaemon::programPath()
{
    return orbvane::test::buildDir() + "/bin/orbvane-helper";
}

pid_t HelperDaemon::pid() const
{
    return _process ? _process->pid() : -1;
}

void HelperDaemon::signal(int signal)
{
    if (_process)
        _process->sendSignal(signal);
}

std::optional<int> HelperDaemon::exitWithin(std::chrono::milliseconds timeout)
{
    if (!_process || !eventually([&] { return !_process->running(); }, timeout))
        return std::nullopt;
    const int status = _process->waitExit();
    // Drained before returning, because tests read output() right after the exit.
    _process->drainOutput();
    return status;
}

std::string HelperDaemon::output() const
{
    std::lock_guard guard(_mutex);
    return _output;
}

std::unique_ptr<Client> HelperDaemon::connect(const std::string& socketPath, std::chrono::milliseconds timeout)
{
    std::unique_ptr<Client> client;
    eventually(
        [&] {
            // Client connects in its constructor, so each try needs a new object; the failed one
            // is destroyed here.
            client = std::make_unique<Client>(socketPath);
            return client->connected();
        },
        timeout);
    return client->connected() ? std::move(client) : nullptr;
}

} // namespace orbvane::daemon::test
