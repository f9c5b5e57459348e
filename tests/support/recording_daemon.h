#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orbvane::test {

// Plays the helper daemon on a Unix-domain socket for the runner's tests:
// takes framed requests (a 32-bit host-order length, then the payload),
// records every one, and answers each from a queue of replies set by the
// test (then from a default). A queued "no reply" leaves the request
// unanswered. The test can also push frames, send raw bytes and drop the
// connections.
class RecordingDaemon {
public:
    explicit RecordingDaemon(std::string socketPath);
    ~RecordingDaemon();
    RecordingDaemon(const RecordingDaemon&) = delete;
    RecordingDaemon& operator=(const RecordingDaemon&) = delete;

    const std::string& socketPath() const { return _socketPath; }
    bool listening() const { return _listenFd >= 0; }

    // Replies for the coming requests, in order; nothing means no reply.
    void queueReplies(std::vector<std::optional<std::string>> replies);
    // The reply once the queue is empty (at the start "OK\n").
    void setDefaultReply(std::optional<std::string> reply);

    std::vector<std::string> requests() const;
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    std::size_t connectionsAccepted() const;
    std::size_t openConnections() const;
    bool waitForOpenConnections(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

    // One frame to every open connection (a status push, a late reply).
    void send(const std::string& payload);
    // One frame on the connection that carried request `index` (counted
    // from 0 over all connections), if that connection is still open.
    void replyTo(std::size_t index, const std::string& payload);
    // Bytes as they are, to every open connection.
    void sendRaw(const std::string& bytes);
    // Ends every open connection.
    void dropConnections();

    static std::string frame(const std::string& payload);

private:
    struct Connection;
    void acceptLoop();
    void serve(const std::shared_ptr<Connection>& connection);
    std::vector<std::shared_ptr<Connection>> open() const;

    const std::string _socketPath;
    int _listenFd = -1;
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::deque<std::optional<std::string>> _replies;
    std::optional<std::string> _defaultReply = std::string("OK\n");
    std::vector<std::string> _requests;
    std::vector<std::weak_ptr<Connection>> _requestConnections;
    std::vector<std::shared_ptr<Connection>> _connections;
    std::size_t _accepted = 0;
    std::vector<std::thread> _threads;
    std::thread _acceptThread;
};

} // namespace orbvane::test
