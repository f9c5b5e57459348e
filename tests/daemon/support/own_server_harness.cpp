/*
 * Builds what tests of the two own servers need: fakes that record calls, a fixture that wires
 * them to a support folder, log and manual clock, and a socket that occupies a port. Servers hand
 * commands and routing to the fakes, and the tests read the recorded calls back.
 */
#include "tests/daemon/support/own_server_harness.h"

#include "daemon/support_folder.h"

#include <algorithm>
#include <filesystem>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orbvane::daemon::test {

std::string RecordingNat::apply(const std::string& wgnet, const std::string& lan, bool allowLan)
{
    std::lock_guard guard(_mutex);
    // The call is recorded even when a failure is set, so a test can see the attempt as well as
    // its result.
    _calls.push_back("apply " + wgnet + " " + lan + " " + (allowLan ? "1" : "0"));
    return _applyFailure;
}

void RecordingNat::failApply(const std::string& why)
{
    std::lock_guard guard(_mutex);
    _applyFailure = why;
}

void RecordingNat::clear()
{
    std::lock_guard guard(_mutex);
    _calls.emplace_back("clear");
}

std::vector<std::string> RecordingNat::calls() const
{
    std::lock_guard guard(_mutex);
    return _calls;
}

void RecordingNat::forget()
{
    std::lock_guard guard(_mutex);
    _calls.clear();
}

// The tool paths point into a "no-tools" folder, while commands go to the recording runner. The
// runner and nat members are declared before the servers, so they are built first and destroyed
// last.
OwnServerHarness::OwnServerHarness(const SupportFolder& folder, DaemonLog& log, Scheduler& scheduler,
                                   OwnServerTimings timings)
    : proxy(folder, log, runner, SystemTools::fromDir(folder.paths().supportDir + "/no-tools"), scheduler, timings),
      wireGuard(folder, log, runner, SystemTools::fromDir(folder.paths().supportDir + "/no-tools"), nat, scheduler,
                timings)
{
}

OwnServerFixture::OwnServerFixture(OwnServerTimings timings)
    : log(dir.folder().runFd(), dir.paths().dataDir()), own(dir.folder(), log, clock, timings)
{
    dir.installStandInEngine("xray");
    dir.installStandInEngine("sing-box");
}

bool OwnServerFixture::logHas(const std::string& line) const
{
    const auto lines = log.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string OwnServerFixture::runFile(const std::string& name) const
{
    return dir.paths().dataDir() + "/" + name;
}

pid_t OwnServerFixture::takeEnginePid() const
{
    const std::string path = runFile("standin-engine.pid");
    pid_t pid = 0;
    eventually([&] {
        const std::string text = readFile(path);
        // The text counts only once it ends in a newline: a half-written "12" of "1234\n" would
        // otherwise pass for a pid.
        pid = text.empty() || text.back() != '\n' ? 0 : static_cast<pid_t>(std::stol(text));
        return pid > 0;
    });
    std::filesystem::remove(path);
    return pid;
}

HeldPort::HeldPort(int port, PortProtocol protocol)
{
    _fd = ::socket(AF_INET, (protocol == PortProtocol::Tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A UDP port is held by the bind alone, while TCP must listen too. If the port is already
    // taken, bind fails and held() stays false.
    _held = _fd >= 0 && ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            (protocol == PortProtocol::Udp || ::listen(_fd, 4) == 0);
}

HeldPort::~HeldPort()
{
    if (_fd >= 0)
        ::close(_fd);
}

} // namespace orbvane::daemon::test
