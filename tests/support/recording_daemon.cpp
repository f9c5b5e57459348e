/*
 * Serves a Unix-domain socket with one accept thread and one blocking reader thread per
 * connection, so a test can script replies and inspect what arrived. Requests, pending replies and
 * the connection list share _mutex, and changes to the recorded requests or the connection list
 * signal _changed, on which the wait methods sleep. Socket writes happen outside _mutex, under the
 * connection's own write lock, so a slow peer does not block the recorder's state.
 */
#include "tests/support/recording_daemon.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace orbvane::test {

struct RecordingDaemon::Connection {
    explicit Connection(int fd) : fd(fd) {}
    ~Connection() { ::close(fd); }
    const int fd;
    std::mutex writeMutex;
    bool open = true;

    // The serving thread and the test's own calls can write to one connection at once; the lock
    // keeps each frame whole. MSG_NOSIGNAL turns a write to a closed peer into an error instead of
    // a SIGPIPE that would end the process, and the rest of the bytes is then dropped.
    void write(const std::string& bytes)
    {
        std::lock_guard lock(writeMutex);
        std::size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t sent = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return;
            at += std::size_t(sent);
        }
    }
};

namespace {

bool readExactly(int fd, char* into, std::size_t n)
{
    std::size_t at = 0;
    while (at < n) {
        const ssize_t got = ::read(fd, into + at, n - at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += std::size_t(got);
    }
    return true;
}

} // namespace

RecordingDaemon::RecordingDaemon(std::string socketPath) : _socketPath(std::move(socketPath))
{
    ::unlink(_socketPath.c_str());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that fills sun_path would leave no room for the final zero byte. This return, like
    // the one after a failed bind or listen, keeps _listenFd at -1, so listening() reports false
    // and no thread starts.
    if (_socketPath.size() >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, _socketPath.data(), _socketPath.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return;
    }
    // Set before the thread starts, because acceptLoop reads it without a lock.
    _listenFd = fd;
    _acceptThread = std::thread([this] { acceptLoop(); });
}

RecordingDaemon::~RecordingDaemon()
{
    if (_listenFd >= 0) {
        ::shutdown(_listenFd, SHUT_RDWR);
        _acceptThread.join();
        ::close(_listenFd);
    }
    // The accept thread is joined by now, so neither _connections nor _threads can grow while the
    // readers are woken and joined.
    dropConnections();
    for (std::thread& thread : _threads)
        thread.join();
    ::unlink(_socketPath.c_str());
}

void RecordingDaemon::acceptLoop()
{
    for (;;) {
        const int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        auto connection = std::make_shared<Connection>(fd);
        // Held until the thread is stored: serve needs this lock to record or remove, so it cannot
        // do either before the connection is listed.
        std::lock_guard lock(_mutex);
        _connections.push_back(connection);
        ++_accepted;
        _threads.emplace_back([this, connection] { serve(connection); });
        _changed.notify_all();
    }
}

void RecordingDaemon::serve(const std::shared_ptr<Connection>& connection)
{
    for (;;) {
        std::uint32_t length = 0;
        // A zero length ends the connection just as a close or read error does.
        if (!readExactly(connection->fd, reinterpret_cast<char*>(&length), sizeof length) || length == 0)
            break;
        std::string payload(length, '\0');
        if (!readExactly(connection->fd, payload.data(), length))
            break;
        std::optional<std::string> reply;
        {
            // Recording and choosing the reply under one lock pairs them in the same order across
            // connections. With "A" and then an empty optional queued, request one gets "A",
            // request two nothing and request three the default.
            std::lock_guard lock(_mutex);
            _requests.push_back(payload);
            _requestConnections.push_back(connection);
            if (_replies.empty()) {
                reply = _defaultReply;
            } else {
                reply = _replies.front();
                _replies.pop_front();
            }
            _changed.notify_all();
        }
        if (reply)
            connection->write(frame(*reply));
    }
    std::lock_guard lock(_mutex);
    connection->open = false;
    _connections.erase(std::remove(_connections.begin(), _connections.end(), connection), _connections.end());
    _changed.notify_all();
}

void RecordingDaemon::queueReplies(std::vector<std::optional<std::string>> replies)
{
    std::lock_guard lock(_mutex);
    _replies.insert(_replies.end(), replies.begin(), replies.end());
}

void RecordingDaemon::setDefaultReply(std::optional<std::string> reply)
{
    std::lock_guard lock(_mutex);
    _defaultReply = std::move(reply);
}

std::vector<std::string> RecordingDaemon::requests() const
{
    std::lock_guard lock(_mutex);
    return _requests;
}

bool RecordingDaemon::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, timeout, [&] { return _requests.size() >= count; });
}

std::size_t RecordingDaemon::connectionsAccepted() const
{
    std::lock_guard lock(_mutex);
    return _accepted;
}

std::size_t RecordingDaemon::openConnections() const
{
    std::lock_guard lock(_mutex);
    return _connections.size();
}

bool RecordingDaemon::waitForOpenConnections(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(_mutex);
    // Waits for an exact number, so 0 waits until every connection has been taken off the list.
    return _changed.wait_for(lock, timeout, [&] { return _connections.size() == count; });
}

std::vector<std::shared_ptr<RecordingDaemon::Connection>> RecordingDaemon::open() const
{
    std::lock_guard lock(_mutex);
    return _connections;
}

void RecordingDaemon::send(const std::string& payload)
{
    sendRaw(frame(payload));
}

void RecordingDaemon::replyTo(std::size_t index, const std::string& payload)
{
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(_mutex);
        if (index < _requestConnections.size())
            connection = _requestConnections[index].lock();
        // Another holder can keep the connection object alive after its serve loop has ended, so a
        // successful lock alone does not mean it is open.
        if (connection && !connection->open)
            connection.reset();
    }
    if (connection)
        connection->write(frame(payload));
}

void RecordingDaemon::sendRaw(const std::string& bytes)
{
    for (const auto& connection : open())
        connection->write(bytes);
}

void RecordingDaemon::dropConnections()
{
    // Shutdown wakes the blocked read, and the serving thread then removes the connection itself.
    // The descriptor closes with the last holder, so it cannot be reused under a thread still
    // using it.
    for (const auto& connection : open())
        ::shutdown(connection->fd, SHUT_RDWR);
}

std::string RecordingDaemon::frame(const std::string& payload)
{
    // "OK\n" becomes seven bytes: four holding the length 3 in host order, then the text.
    const auto length = std::uint32_t(payload.size());
    std::string bytes(sizeof length, '\0');
    std::memcpy(bytes.data(), &length, sizeof length);
    return bytes + payload;
}

} // namespace orbvane::test
