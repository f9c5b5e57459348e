#pragma once

#include "daemon/daemon_paths.h"
#include "daemon/network_path_watch.h"
#include "daemon/physical_network_probe.h"
#include "daemon/support_folder.h"
#include "daemon/system/command_runner.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace orbvane::daemon::test {

// A fresh support folder (removed with everything in it at the end),
// prepared and opened as the daemon does.
class SupportDir {
public:
    SupportDir();
    ~SupportDir();
    SupportDir(const SupportDir&) = delete;
    SupportDir& operator=(const SupportDir&) = delete;

    const DaemonPaths& paths() const { return _paths; }
    const SupportFolder& folder() const { return *_folder; }
    std::string root() const { return _root; }
    // Puts the stand-in engine into bin/ as "sing-box".
    void installStandInEngine() const;
    // Puts the stand-in engine into bin/ as name, with mode 0755 whatever
    // the umask it was built under (the daemon runs no engine that group or
    // others may write).
    void installStandInEngine(const std::string& name) const;

private:
    std::string _root;
    DaemonPaths _paths;
    std::unique_ptr<SupportFolder> _folder;
};

std::string standInEnginePath();
std::string readFile(const std::string& path);
unsigned fileMode(const std::string& path);
// Two connected ends of a local stream socket, closed with it; the writer's
// end can be closed early to show the reader an end of stream.
struct SocketPair {
    SocketPair();
    ~SocketPair();
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;
    void closeWriter();

    int reader = -1;
    int writer = -1;
};

// The four-byte length header of a frame (host order, as the daemon reads
// it), for tests that write frames by hand.
std::string frameHeader(std::uint32_t length);
// A port nothing holds now on any address, TCP or UDP: what the daemon's
// own port check asks before a server starts (a bind on the wildcard
// address), so a program holding the port on some other address is never
// handed to a test that then meets "port_busy". Stand-ins take it on
// 127.0.0.1.
int freePort();
// Whether the daemon's port check finds port free for TCP and for UDP.
bool portFreeForServers(int port);

// Whether pid is a process that has not ended (a zombie has).
bool processAlive(pid_t pid);

// Waits until condition holds or timeout passes; the condition's last value.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));

// Records every tool call and answers with exit status 0 and no output.
class RecordingRunner : public CommandRunner {
public:
    CommandResult run(const std::string& path, const std::vector<std::string>& args,
                      const std::optional<std::string>& input = std::nullopt) override;
    std::vector<std::vector<std::string>> calls() const;

private:
    mutable std::mutex _mutex;
    std::vector<std::vector<std::string>> _calls;
};

// A path watch the test fires by hand.
class FakePathWatch : public NetworkPathWatch {
public:
    void start(std::function<void()> onChange) override;
    void stop() override;
    // Calls the handler (as the system would after a change) when watching.
    void fire();
    bool watching() const;

private:
    mutable std::mutex _mutex;
    std::function<void()> _onChange;
};

// A probe answering with whatever the test set last.
class FakeNetworkProbe : public PhysicalNetworkProbe {
public:
    std::optional<PhysicalNetwork> current() override;
    void set(std::optional<PhysicalNetwork> network);

private:
    std::mutex _mutex;
    std::optional<PhysicalNetwork> _network;
};

// A client connection to the daemon's socket.
class Client {
public:
    explicit Client(const std::string& socketPath);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return _fd >= 0; }
    int fd() const { return _fd; }
    void send(const std::string& payload);
    void sendRaw(const std::string& bytes);
    // The next frame, or nothing when the connection ended or timeout passed.
    std::optional<std::string> next(std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));
    // Sends one request and returns its reply, keeping pushes that came
    // before it in pushes().
    std::optional<std::string> request(const std::string& payload,
                                       std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));
    // The next push, from those already seen or still to come.
    std::optional<std::string> nextPush(std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));
    std::deque<std::string>& pushes() { return _pushes; }
    // True when the daemon closed the connection within the time-out.
    bool closedByPeer(std::chrono::milliseconds timeout = std::chrono::milliseconds(15000));
    // True when the daemon ended the connection within the time-out, even
    // with frames still unread.
    bool hungUp(std::chrono::milliseconds timeout = std::chrono::milliseconds(15000));
    // Bytes that arrived and are not read yet.
    std::size_t unreadBytes() const;
    void close();

private:
    int _fd = -1;
    std::deque<std::string> _pushes;
};

// A configuration for the stand-in engine: a JSON object (the daemon hands
// an engine nothing else) whose one text holds the words that steer it.
std::string standIn(const std::string& words);
// The texts of a JSON configuration that are absolute paths outside
// supportDir (all of them when it is no JSON), for checking what an engine
// got.
std::vector<std::string> pathsOutside(const std::string& config, const std::string& supportDir);
std::string startFrame(const std::string& config, const std::string& fields = "ENGINE=singbox\nOWNER=slot-1");

// The uid of "orbvane-test", a system user without a home or a shell,
// added when it does not exist yet (it is kept for later runs); nothing
// when it cannot be had (not root).
std::optional<uid_t> throwawayUser();

} // namespace orbvane::daemon::test
