#pragma once

#include "daemon/connection_writer.h"
#include "daemon/daemon_commands.h"
#include "daemon/frame_memory_budget.h"
#include "daemon/frame_reader.h"
#include "daemon/peer_policy.h"
#include "daemon/scheduler.h"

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
class SupportFolder;
class Tunnel;

struct ServerLimits {
    // Connections beyond this are closed at once.
    std::size_t maxConnections = 32;
    // Bytes that have arrived of the frames all connections are reading:
    // room for two of the largest frames a reader accepts. A large frame
    // whose bytes would pass it ends its connection.
    std::size_t frameMemory = 100'000'000;
    // Frames up to this size are read whatever frameMemory holds.
    std::size_t smallFrame = FrameReadLimits{}.smallFrame;
    // A frame that gets no byte for this long ends its connection.
    std::chrono::milliseconds frameProgressTimeout = FrameReadLimits{}.progressTimeout;
    // A frame (reply or push) not written whole this long after it was
    // queued ends its connection.
    std::chrono::milliseconds writeDeadline{10'000};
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
// next request, so one client that stops reading delays nobody else. The
// deadlines of reading and writing frames are timers of the scheduler.
class CommandServer {
public:
    // folder and scheduler outlive the server.
    CommandServer(const SupportFolder& folder, Tunnel& tunnel, BootVpn& bootVpn, OwnServers servers, PeerPolicy policy,
                  Scheduler& scheduler, ServerLimits limits = {});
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
        Connection(int fd, const ServerLimits& limits, Scheduler& scheduler)
            : fd(fd), writer(fd, limits.maxQueuedBytes, scheduler, limits.writeDeadline)
        {
        }

        const int fd;
        ConnectionWriter writer;
    };

    void accepted(int fd);
    void handleClient(const std::shared_ptr<Connection>& connection);

    const SupportFolder& _folder;
    Tunnel& _tunnel;
    DaemonCommands _commands;
    const PeerPolicy _policy;
    Scheduler& _scheduler;
    const ServerLimits _limits;
    FrameMemoryBudget _frameBudget;

    std::mutex _connectionsMutex;
    std::condition_variable _connectionsDone;
    std::set<std::shared_ptr<Connection>> _connections;

    std::atomic<bool> _shuttingDown = false;
    int _listenFd = -1;
};

} // namespace orbvane::daemon
