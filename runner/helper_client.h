#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace orbvane {

// The runner's link to the helper daemon over its Unix-domain socket.
//
// Frames in both directions are a 32-bit payload length in host byte order
// followed by that many bytes of UTF-8 text, 1 to 50,000,000 of them;
// anything else ends the connection. The daemon answers a connection's
// requests in order without numbering them, and pushes "EV\n<word>" on each
// tunnel status change between replies.
//
// connect(), request() and close() block their caller (the work queue,
// never the main thread) and run one at a time. Each connection has a
// reader thread with a 512 KiB stack that hands pushes to the status
// callback and every other frame to the request that waits.
class HelperClient {
public:
    static constexpr std::uint32_t kMaxFramePayload = 50'000'000;
    static constexpr std::size_t kReaderStackSize = 512 * 1024;
    // Answered by request() when the connection ends while it waits.
    static constexpr const char* kConnectionLost = "ERR\nhelper connection lost";
    // Answered by request() for a payload that no frame can carry (empty,
    // or beyond the limit); nothing is sent.
    static constexpr const char* kInvalidRequest = "ERR\ninvalid_request";

    using StatusCallback = std::function<void(const QString& word)>;

    explicit HelperClient(QString socketPath);
    // Ends the connection and waits for its reader.
    ~HelperClient();
    HelperClient(const HelperClient&) = delete;
    HelperClient& operator=(const HelperClient&) = delete;

    const QString& socketPath() const { return _socketPath; }

    // Called on the reader thread with each pushed word, and with
    // "disconnected" when a connection ends.
    void setOnStatus(StatusCallback callback);

    bool isConnected() const;
    // Connects when not connected; true when connected afterwards.
    bool connect();
    // Sends one request and waits for its reply: the reply payload,
    // kConnectionLost when the connection ended meanwhile, or nothing when
    // not connected or no reply came within `timeout`. A request that times
    // out closes the connection, so its late reply can never be taken for
    // the answer to a later request.
    std::optional<QString> request(const QString& text, std::chrono::milliseconds timeout);
    // Ends the connection (when there is one); its reader then reports
    // "disconnected". Returns once the reader has ended.
    void close();
    // Ends the connection at once, from any thread and even while a request
    // waits (it then answers kConnectionLost); does not wait for the reader.
    void abort();

private:
    struct Connection;
    struct Pending;

    void startReader(const std::shared_ptr<Connection>& connection);
    void readLoop(const std::shared_ptr<Connection>& connection);
    // Clears the current connection if it is `connection`, shuts the socket
    // down and waits for its reader. Needs _requestLock.
    void endConnection(const std::shared_ptr<Connection>& connection);
    void reportStatus(const QString& word);

    const QString _socketPath;
    // Held for the whole of connect(), request() and close().
    std::mutex _requestLock;
    // Guards what the reader shares: the connection, the waiting request and
    // the status callback.
    mutable std::mutex _stateLock;
    std::shared_ptr<Connection> _connection;
    std::shared_ptr<Pending> _pending;
    StatusCallback _onStatus;
    // The reader of the latest connection; touched under _requestLock only.
    std::unique_ptr<QThread> _reader;
};

} // namespace orbvane
