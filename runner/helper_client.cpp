#include "runner/helper_client.h"

#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace orbvane {
namespace {

constexpr std::size_t kReadSlice = 65'536;

// Exactly n bytes; nothing at end of stream or on a read error.
std::optional<QByteArray> readN(int fd, std::size_t n)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(n));
    char slice[kReadSlice];
    while (std::size_t(bytes.size()) < n) {
        const std::size_t want = std::min(kReadSlice, n - std::size_t(bytes.size()));
        const ssize_t got = ::read(fd, slice, want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        bytes.append(slice, qsizetype(got));
    }
    return bytes;
}

// The next frame's text; nothing when the connection is finished (end of
// stream, a length of 0 or above the limit, text that is not UTF-8).
std::optional<QString> readFrame(int fd)
{
    const auto header = readN(fd, 4);
    if (!header)
        return std::nullopt;
    std::uint32_t length = 0;
    std::memcpy(&length, header->constData(), sizeof length);
    if (length == 0 || length > HelperClient::kMaxFramePayload)
        return std::nullopt;
    const auto payload = readN(fd, length);
    if (!payload)
        return std::nullopt;
    // A leading byte-order mark is text of the payload, not a marker.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(*payload);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Header and payload as one buffer, written until every byte is out.
bool writeFrame(int fd, const QByteArray& payload)
{
    const auto length = std::uint32_t(payload.size());
    QByteArray frame(sizeof length, Qt::Uninitialized);
    std::memcpy(frame.data(), &length, sizeof length);
    frame.append(payload);
    const char* at = frame.constData();
    std::size_t left = std::size_t(frame.size());
    while (left > 0) {
        // A daemon that went away must not end the runner with SIGPIPE.
        const ssize_t sent = ::send(fd, at, left, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        at += sent;
        left -= std::size_t(sent);
    }
    return true;
}

} // namespace

struct HelperClient::Connection {
    explicit Connection(int fd) : fd(fd) {}
    // Closed only when the reader and any request are done with it, so the
    // number is never reused while one of them still uses it.
    ~Connection() { ::close(fd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const int fd;
};

struct HelperClient::Pending {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<QString> reply;

    void deliver(QString text)
    {
        {
            std::lock_guard lock(mutex);
            reply = std::move(text);
        }
        arrived.notify_all();
    }
};

HelperClient::HelperClient(QString socketPath) : _socketPath(std::move(socketPath)) {}

HelperClient::~HelperClient()
{
    close();
}

void HelperClient::setOnStatus(StatusCallback callback)
{
    std::lock_guard lock(_stateLock);
    _onStatus = std::move(callback);
}

bool HelperClient::isConnected() const
{
    std::lock_guard lock(_stateLock);
    return _connection != nullptr;
}

bool HelperClient::connect()
{
    std::lock_guard request(_requestLock);
    if (isConnected())
        return true;
    // The reader of an ended connection may still be reporting its end.
    if (_reader)
        _reader->wait();
    const QByteArray path = _socketPath.toUtf8();
    sockaddr_un address{};
    // A path that does not fit would name another file once cut short.
    if (std::size_t(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    // Close-on-exec: the installer's privileged script must not inherit it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    auto connection = std::make_shared<Connection>(fd);
    {
        std::lock_guard lock(_stateLock);
        _connection = connection;
    }
    startReader(connection);
    return true;
}

void HelperClient::startReader(const std::shared_ptr<Connection>& connection)
{
    _reader.reset(QThread::create([this, connection] { readLoop(connection); }));
    _reader->setObjectName(QStringLiteral("orbvane.helper.reader"));
    _reader->setStackSize(uint(kReaderStackSize));
    _reader->start();
}

void HelperClient::readLoop(const std::shared_ptr<Connection>& connection)
{
    while (const auto frame = readFrame(connection->fd)) {
        if (frame->startsWith(QLatin1String("EV\n"))) {
            reportStatus(frame->mid(3));
            continue;
        }
        std::shared_ptr<Pending> pending;
        {
            std::lock_guard lock(_stateLock);
            pending = std::exchange(_pending, nullptr);
        }
        // A reply nobody waits for is dropped.
        if (pending)
            pending->deliver(*frame);
    }
    // Taking the waiter and leaving the connected state in one step: a
    // request that starts after this sees "not connected" at once instead
    // of waiting on a connection that has no reader any more.
    std::shared_ptr<Pending> pending;
    {
        std::lock_guard lock(_stateLock);
        pending = std::exchange(_pending, nullptr);
        if (_connection == connection)
            _connection.reset();
    }
    ::shutdown(connection->fd, SHUT_RDWR);
    if (pending)
        pending->deliver(QString::fromLatin1(kConnectionLost));
    reportStatus(QStringLiteral("disconnected"));
}

void HelperClient::reportStatus(const QString& word)
{
    StatusCallback callback;
    {
        std::lock_guard lock(_stateLock);
        callback = _onStatus;
    }
    if (callback)
        callback(word);
}

std::optional<QString> HelperClient::request(const QString& text, std::chrono::milliseconds timeout)
{
    std::lock_guard request(_requestLock);
    const QByteArray payload = text.toUtf8();
    std::shared_ptr<Connection> connection;
    auto pending = std::make_shared<Pending>();
    {
        std::lock_guard lock(_stateLock);
        if (!_connection)
            return std::nullopt;
        if (payload.isEmpty() || std::size_t(payload.size()) > kMaxFramePayload)
            return QString::fromLatin1(kInvalidRequest);
        connection = _connection;
        _pending = pending;
    }
    // A daemon that stops reading must not hold the work queue beyond the
    // request's own limit.
    const auto ms = timeout.count();
    const timeval sendLimit{time_t(ms / 1000), suseconds_t((ms % 1000) * 1000)};
    ::setsockopt(connection->fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    // A frame written only in part would leave the stream out of step: the
    // connection ends, and the reader answers this request as lost.
    if (!writeFrame(connection->fd, payload))
        ::shutdown(connection->fd, SHUT_RDWR);

    std::unique_lock wait(pending->mutex);
    if (pending->arrived.wait_for(wait, timeout, [&] { return pending->reply.has_value(); }))
        return pending->reply;
    wait.unlock();
    bool stillWaiting = false;
    {
        std::lock_guard lock(_stateLock);
        stillWaiting = _pending == pending;
        if (stillWaiting)
            _pending.reset();
    }
    if (!stillWaiting) {
        // The reader took the request just now and is handing over its reply.
        wait.lock();
        pending->arrived.wait(wait, [&] { return pending->reply.has_value(); });
        return pending->reply;
    }
    endConnection(connection);
    return std::nullopt;
}

void HelperClient::close()
{
    std::lock_guard request(_requestLock);
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(_stateLock);
        connection = _connection;
    }
    if (connection)
        endConnection(connection);
    else if (_reader)
        _reader->wait();
}

void HelperClient::abort()
{
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(_stateLock);
        connection = std::exchange(_connection, nullptr);
    }
    if (connection)
        ::shutdown(connection->fd, SHUT_RDWR);
}

void HelperClient::endConnection(const std::shared_ptr<Connection>& connection)
{
    {
        std::lock_guard lock(_stateLock);
        if (_connection == connection)
            _connection.reset();
    }
    ::shutdown(connection->fd, SHUT_RDWR);
    if (_reader)
        _reader->wait();
}

} // namespace orbvane
