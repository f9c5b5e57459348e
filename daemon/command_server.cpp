/*
 * Serves framed requests on a Unix socket. listen() must succeed before serve(), whose loop passes
 * each accepted descriptor through the peer and connection limits to a detached thread. That
 * thread alternates between reading a request and sending its reply, while status pushes enter the
 * same connection's writer from the tunnel's side. The mutex-guarded connection set ties these
 * threads to shutdown(), which wakes them through their sockets and waits until the set is empty.
 */
#include "daemon/command_server.h"

#include "daemon/support_folder.h"
#include "daemon/tunnel.h"

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace orbvane::daemon {

namespace {

constexpr const char* kSocketName = "helper.sock";

} // namespace

CommandServer::CommandServer(const SupportFolder& folder, Tunnel& tunnel, BootVpn& bootVpn, OwnServers servers,
                             PeerPolicy policy, Scheduler& scheduler, ServerLimits limits)
    : _folder(folder), _tunnel(tunnel), _commands(tunnel, bootVpn, servers), _policy(std::move(policy)),
      _scheduler(scheduler), _limits(limits), _frameBudget(limits.frameMemory)
{
}

CommandServer::~CommandServer()
{
    shutdown();
    if (_listenFd >= 0)
        ::close(_listenFd);
}

std::string CommandServer::listen()
{
    const std::string path = _folder.paths().socketPath();
    ::unlinkat(_folder.supportFd(), kSocketName, 0);
    _listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listenFd < 0)
        return "socket() failed";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Leaves room for the terminating zero: with Linux's 108-byte sun_path, a path of 107 bytes
    // fits and one of 108 is refused. The descriptor stays in _listenFd on this and later
    // failures, for the destructor to close.
    if (path.size() >= sizeof address.sun_path)
        return "bind() failed errno=" + std::to_string(ENAMETOOLONG);
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::bind(_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return "bind() failed errno=" + std::to_string(errno);
    // Anyone may connect; the peer check decides who is served.
    ::fchmodat(_folder.supportFd(), kSocketName, 0666, 0);
    if (::listen(_listenFd, 16) != 0)
        return "listen() failed";
    return {};
}

void CommandServer::serve()
{
    while (!_shuttingDown) {
        const int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (_shuttingDown)
                break;
            // Out of descriptors or a passing network error: try again soon
            // rather than spin.
            if (errno != EINTR && errno != ECONNABORTED)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        accepted(fd);
    }
}

void CommandServer::accepted(int fd)
{
    if (!_policy.allowsPeer(fd)) {
        ::close(fd);
        return;
    }
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard guard(_connectionsMutex);
        // The flag is read again under the lock because shutdown() sets it before taking that
        // lock: a connection is either in the set when shutdown() walks it, or is refused here.
        // With a limit of 32, the 33rd connection is closed.
        if (_shuttingDown || _connections.size() >= _limits.maxConnections) {
            ::close(fd);
            return;
        }
        connection = std::make_shared<Connection>(fd, _limits, _scheduler);
        _connections.insert(connection);
    }
    std::thread([this, connection] { handleClient(connection); }).detach();
}

void CommandServer::shutdown()
{
    _shuttingDown = true;
    // Wakes an accept4() blocked in serve(), which then sees the flag set above and leaves its
    // loop.
    if (_listenFd >= 0)
        ::shutdown(_listenFd, SHUT_RDWR);
    std::unique_lock guard(_connectionsMutex);
    for (const auto& connection : _connections)
        ::shutdown(connection->fd, SHUT_RDWR);
    // The detached threads use this server, so it must outlive them. A call from a connection's
    // own thread would wait for itself.
    _connectionsDone.wait(guard, [this] { return _connections.empty(); });
}

void CommandServer::flush()
{
    std::vector<std::shared_ptr<Connection>> connections;
    {
        // Copied so that the waiting happens without the lock, which accepted() and ending
        // connections need; the shared pointers keep the writers alive meanwhile.
        std::lock_guard guard(_connectionsMutex);
        connections.assign(_connections.begin(), _connections.end());
    }
    for (const auto& connection : connections)
        connection->writer.flush();
}

void CommandServer::handleClient(const std::shared_ptr<Connection>& connection)
{
    const int fd = connection->fd;
    // The tunnel may still call a copy of this after it was removed; the
    // writer refuses it once closed.
    _tunnel.addStatusCallback(fd,
                              [connection](const std::string& status) { connection->writer.post("EV\n" + status); });
    FrameReader reader(fd, _frameBudget, _scheduler, {_limits.smallFrame, _limits.frameProgressTimeout});
    while (const auto payload = reader.next()) {
        if (!connection->writer.send(_commands.dispatch(fd, *payload)))
            break;
    }
    // The callback is keyed by descriptor number, so it goes before the close below frees that
    // number for a new connection.
    _tunnel.removeStatusCallback(fd);
    _commands.connectionEnded(fd);
    connection->writer.close();
    // Closing and erasing under one lock keeps shutdown() from acting on a number that is already
    // reused. The notification is also sent under it, so shutdown() cannot return, and the server
    // be destroyed, before it is done.
    std::lock_guard guard(_connectionsMutex);
    ::close(fd);
    _connections.erase(connection);
    _connectionsDone.notify_all();
}

} // namespace orbvane::daemon
