#pragma once

#include "daemon/connection_writer.h"
#include "daemon/daemon_commands.h"
#include "daemon/daemon_paths.h"
#include "daemon/frame_memory_budget.h"
#include "daemon/peer_policy.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace orbvane::daemon {

class BootVpn;
class Tunnel;

struct ServerLimits {
    // Connections beyond this are closed at once.
    std::size_t maxConnections = 32;
    // Bytes all connections together may hold as frames being read: room
    // for two of the largest frames a reader accepts.
    std::size_t frameMemory = 100'000'000;
    // A client whose socket stays unwritable this long is dropped.
    std::chrono::milliseconds sendTimeout{10'000};
    // Bytes of pushes that may wait to be written to one connection; a
    // client that lets more pile up is dropped.
    std::size_t maxQueuedBytes = 1'048'576;
};

// The daemon's command socket: accepts connections from permitted peers,
// reads length-prefixed requests, hands them to the daemon's commands and
// writes one reply per request, and pushes "EV\n<status>" to every
// connection on each tunnel status change.
//
// Each connection has a reader thread and a writer of its own. A push only
// queues (it comes from a status change, often under the tunnel's operation
// lock), and a reader waits for its reply to be written before it reads the
// next request, so one client that stops reading delays nobody else.
class CommandServer {
public:
    CommandServer(DaemonPaths paths, Tunnel& tunnel, BootVpn& bootVpn, PeerPolicy policy, ServerLimits limits = {});
    ~CommandServer();
    CommandServer(const CommandServer&) = delete;
    CommandServer& operator=(const CommandServer&) = delete;

    // Prepares the folders and listens on the socket (a stale socket file is
    // removed first). An empty text on success, else the failure message.
    std::string listen();
    // Accepts until shutdown(); each connection is served on a thread of
    // its own.
    void serve();
    // Stops accepting, ends every connection and waits for their threads.
    void shutdown();
    // Waits until what is queued for every connection now is written (or
    // the connection dropped), so pushes reach clients before the process
    // ends.
    void flush();

private:
    struct Connection {
        Connection(int fd, std::size_t maxQueuedBytes) : fd(fd), writer(fd, maxQueuedBytes) {}

        const int fd;
        ConnectionWriter writer;
    };

    void accepted(int fd);
    void handleClient(const std::shared_ptr<Connection>& connection);

    const DaemonPaths _paths;
    Tunnel& _tunnel;
    DaemonCommands _commands;
    const PeerPolicy _policy;
    const ServerLimits _limits;
    FrameMemoryBudget _frameBudget;

    std::mutex _connectionsMutex;
    std::condition_variable _connectionsDone;
    std::set<std::shared_ptr<Connection>> _connections;

    std::atomic<bool> _shuttingDown = false;
    int _listenFd = -1;
};

} // namespace orbvane::daemon
