#include "core/http/http_connection.h"

#include "core/concurrency/executors.h"
#include "core/diagnostics/error_reporter.h"
#include "core/http/http_errors.h"
#include "core/util/file_io_error.h"

#include <QCoroFuture>
#include <QMetaObject>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

namespace orbvane {
namespace {

HttpConnection* connectionOf(llhttp_t* parser)
{
    return static_cast<HttpConnection*>(parser->data);
}

// A character of an HTTP token (a method name, for one).
bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// Whether llhttp takes `token` for a method: it knows a fixed list and
// refuses any other name.
bool parserKnowsMethod(const QByteArray& token)
{
    static const llhttp_settings_t noCallbacks = [] {
        llhttp_settings_t out;
        llhttp_settings_init(&out);
        return out;
    }();
    llhttp_t probe;
    llhttp_init(&probe, HTTP_REQUEST, &noCallbacks);
    const QByteArray start = token + ' ';
    return llhttp_execute(&probe, start.constData(), static_cast<size_t>(start.size())) == HPE_OK;
}

// What llhttp is shown in place of a method it does not know. Request
// framing does not depend on the method, so the request parses the same.
const QByteArray kMethodStandIn = "GET";

} // namespace

const llhttp_settings_t* HttpConnection::settings()
{
    static const llhttp_settings_t s = [] {
        llhttp_settings_t out;
        llhttp_settings_init(&out);
        out.on_message_begin = &HttpConnection::onMessageBegin;
        out.on_url = &HttpConnection::onUrl;
        out.on_header_field = &HttpConnection::onHeaderField;
        out.on_header_value = &HttpConnection::onHeaderValue;
        out.on_headers_complete = &HttpConnection::onHeadersComplete;
        out.on_body = &HttpConnection::onBody;
        out.on_message_complete = &HttpConnection::onMessageComplete;
        return out;
    }();
    return &s;
}

HttpConnection::HttpConnection(QTcpSocket* socket, HttpHandler handler, HttpLimits limits,
                               std::shared_ptr<WriteBudget> budget, QObject* parent)
    : QObject(parent), _socket(socket), _handler(std::move(handler)), _limits(limits), _budget(std::move(budget)),
      _readWake(this), _writeWake(this)
{
    _socket->setParent(this);
    // Qt stops reading from the kernel when this much waits unread, so a
    // body nobody consumes holds back the sender instead of filling memory.
    _socket->setReadBufferSize(kReadChunk);
    llhttp_init(&_parser, HTTP_REQUEST, settings());
    _parser.data = this;
    connect(_socket, &QTcpSocket::readyRead, this, [this] {
        _idle.start();
        pump();
    });
    connect(_socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) {
        _idle.start();
        releaseUnsent(bytes);
        if (_writeWake.hasWaiter())
            _writeWake.wake();
    });
    connect(_socket, &QTcpSocket::disconnected, this, &HttpConnection::markClosed);
    connect(_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError || _socket->state() == QAbstractSocket::UnconnectedState)
            markClosed();
    });
    _idle.setSingleShot(true);
    _idle.setInterval(_limits.idleTimeoutMs);
    connect(&_idle, &QTimer::timeout, this, &HttpConnection::onIdleTimeout);
    _idle.start();
    _headDeadline.setSingleShot(true);
    _headDeadline.setInterval(_limits.headTimeoutMs);
    connect(&_headDeadline, &QTimer::timeout, this, &HttpConnection::onHeadTimeout);
    startHeadDeadline();
    QMetaObject::invokeMethod(this, &HttpConnection::pump, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection()
{
    releaseUnsent(_unsent);
}

void HttpConnection::abort()
{
    if (_closed)
        return;
    _sendFileRoom.reset();
    _socket->abort();
    markClosed();
}

// ---- parser callbacks: they only collect; serving starts after execute

int HttpConnection::onMessageBegin(llhttp_t* parser)
{
    auto* self = connectionOf(parser);
    self->_url.clear();
    self->_field.clear();
    self->_value.clear();
    self->_inValue = false;
    self->_headerBytes = 0;
    self->_limitStatus = 0;
    self->_messageComplete = false;
    self->_pendingRequest = std::make_unique<HttpRequest>();
    return 0;
}

int HttpConnection::countHeaderBytes(size_t length)
{
    _headerBytes += static_cast<int>(length);
    if (_headerBytes <= _limits.maxHeaderBytes)
        return 0;
    if (_limitStatus == 0)
        _limitStatus = 431;
    llhttp_set_error_reason(&_parser, "request head too large");
    return -1;
}

int HttpConnection::onUrl(llhttp_t* parser, const char* at, size_t length)
{
    auto* self = connectionOf(parser);
    self->_url.append(at, static_cast<qsizetype>(length));
    if (self->_url.size() > self->_limits.maxHeaderBytes)
        self->_limitStatus = 414;
    return self->countHeaderBytes(length);
}

namespace {

// Why a complete head cannot be served, or null. A request whose host is
// missing or ambiguous could be read differently by a proxy in front of
// this server; other HTTP versions speak another framing.
const char* headFault(const HttpRequest& request)
{
    if (request.versionMajor != 1 || request.versionMinor > 1)
        return "unsupported HTTP version";
    const auto hosts = request.headers.count("Host");
    if (hosts > 1)
        return "more than one Host field";
    if (hosts == 0 && request.versionMinor == 1)
        return "an HTTP/1.1 request needs a Host field";
    return nullptr;
}

int commitHeader(HttpRequest& request, QByteArray& field, QByteArray& value, int maxCount)
{
    request.headers.add(field, value.trimmed());
    field.clear();
    value.clear();
    return request.headers.size() > maxCount ? -1 : 0;
}

} // namespace

int HttpConnection::onHeaderField(llhttp_t* parser, const char* at, size_t length)
{
    auto* self = connectionOf(parser);
    if (self->_inValue) {
        self->_inValue = false;
        if (commitHeader(*self->_pendingRequest, self->_field, self->_value, self->_limits.maxHeaderCount) != 0) {
            self->_limitStatus = 431;
            llhttp_set_error_reason(parser, "too many header fields");
            return -1;
        }
    }
    self->_field.append(at, static_cast<qsizetype>(length));
    return self->countHeaderBytes(length);
}

int HttpConnection::onHeaderValue(llhttp_t* parser, const char* at, size_t length)
{
    auto* self = connectionOf(parser);
    self->_inValue = true;
    self->_value.append(at, static_cast<qsizetype>(length));
    return self->countHeaderBytes(length);
}

int HttpConnection::onHeadersComplete(llhttp_t* parser)
{
    auto* self = connectionOf(parser);
    auto& request = *self->_pendingRequest;
    if (self->_inValue || !self->_field.isEmpty()) {
        self->_inValue = false;
        if (commitHeader(request, self->_field, self->_value, self->_limits.maxHeaderCount) != 0) {
            self->_limitStatus = 431;
            llhttp_set_error_reason(parser, "too many header fields");
            return -1;
        }
    }
    request.method = self->_method;
    request.target = self->_url;
    request.versionMajor = parser->http_major;
    request.versionMinor = parser->http_minor;
    request.peerAddress = self->_socket->peerAddress();
    if (const char* fault = headFault(request)) {
        self->_limitStatus = 400;
        llhttp_set_error_reason(parser, fault);
        return -1;
    }
    self->_expectContinue = request.headers.value("Expect").compare("100-continue", Qt::CaseInsensitive) == 0;
    const bool http11 = parser->http_major == 1 && parser->http_minor >= 1;
    self->_keepAlive = http11 && llhttp_should_keep_alive(parser);
    self->_body.clear();
    self->_bodyFailed = false;
    self->_continueSent = false;
    self->_headComplete = true;
    return 0;
}

int HttpConnection::onBody(llhttp_t* parser, const char* at, size_t length)
{
    auto* self = connectionOf(parser);
    if (self->_state == State::Draining)
        return 0;
    // The usual case of a large upload: the body runs to the end of the
    // bytes just read, and nothing waits before it. Those bytes become the
    // body chunk as they are, instead of being copied.
    const char* inputEnd = self->_input.constData() + self->_input.size();
    if (self->_body.isEmpty() && at + length == inputEnd) {
        const qsizetype offset = at - self->_input.constData();
        self->_body = std::move(self->_input);
        self->_body.remove(0, offset);
        self->_readWake.wake();
        return 0;
    }
    self->_body.append(at, static_cast<qsizetype>(length));
    self->_readWake.wake();
    return 0;
}

int HttpConnection::onMessageComplete(llhttp_t* parser)
{
    auto* self = connectionOf(parser);
    self->_messageComplete = true;
    self->_readWake.wake();
    // Pipelined requests stay unparsed until this one is answered.
    return HPE_PAUSED;
}

// ---- reading

void HttpConnection::pump()
{
    if (_pumping) {
        _pumpAgain = true;
        return;
    }
    _pumping = true;
    do {
        _pumpAgain = false;
        while (!_closed) {
            bool wantBytes = false;
            switch (_state) {
            case State::ReadingHead:
                wantBytes = !_headComplete;
                break;
            case State::Serving:
                wantBytes = !_messageComplete && !_bodyFailed && _body.size() < kBodyBufferLimit;
                break;
            case State::Draining:
                wantBytes = !_messageComplete;
                break;
            }
            if (!wantBytes)
                break;
            if (_input.isEmpty() || _inputEndsInMethod) {
                // All that waits, when it fits: Qt then hands over its
                // buffer instead of copying it.
                QByteArray more = _socket->read(std::min(kReadChunk, _socket->bytesAvailable()));
                if (more.isEmpty())
                    break;
                if (_state == State::ReadingHead && !_headBegun) {
                    _headBegun = true;
                    if (!_headDeadline.isActive())
                        startHeadDeadline();
                }
                if (_input.isEmpty())
                    _input = std::move(more);
                else
                    _input += more;
            }
            if (!parseInput())
                break;
        }
    } while (_pumpAgain && !_closed);
    _pumping = false;
    tuneReadLowWater();
}

// While a large body of known length streams in, the loop reads it in
// gulps of half a read's worth (SocketReadLowWater).
void HttpConnection::tuneReadLowWater()
{
    const bool lengthKnown = (_parser.flags & F_CONTENT_LENGTH) && !(_parser.flags & F_CHUNKED);
    if (!_closed && _state == State::Serving && !_messageComplete && !_bodyFailed && lengthKnown)
        _readLowWater.expect(static_cast<qint64>(_parser.content_length) - _input.size() - _socket->bytesAvailable(),
                             kBodyLowWater);
    else
        _readLowWater.reset();
}

// A method is the handler's to judge (it answers an unknown one after its
// own checks), so a well-formed token that llhttp does not know goes to
// llhttp as a stand-in and to the handler as sent. False while the input
// ends inside the token.
bool HttpConnection::takeMethodToken()
{
    // Empty lines before a request line are ignored (llhttp skips them too).
    qsizetype start = 0;
    while (start < _input.size() && (_input[start] == '\r' || _input[start] == '\n'))
        ++start;
    _input.remove(0, start);
    qsizetype end = 0;
    while (end < _input.size() && isTokenChar(_input[end]))
        ++end;
    if (end == _input.size() && end <= _limits.maxHeaderBytes)
        return false;
    _methodPending = false;
    _method.clear();
    // Anything else is not a request line: llhttp refuses it.
    if (end == 0 || end == _input.size() || _input[end] != ' ')
        return true;
    _method = _input.left(end);
    if (!parserKnowsMethod(_method))
        _input.replace(0, end, kMethodStandIn);
    return true;
}

bool HttpConnection::parseInput()
{
    if (_state == State::ReadingHead && _methodPending) {
        _inputEndsInMethod = !takeMethodToken();
        if (_inputEndsInMethod)
            return true;
    }
    const char* data = _input.constData();
    const auto error = llhttp_execute(&_parser, data, static_cast<size_t>(_input.size()));
    if (error == HPE_OK) {
        _input.clear();
    } else if (error == HPE_PAUSED) {
        _input.remove(0, llhttp_get_error_pos(&_parser) - data);
    } else if (error == HPE_PAUSED_UPGRADE) {
        // The parser stops here only after the message was served. No
        // protocol switch is offered, so the client goes on in HTTP/1.1 on
        // this connection (as "Upgrade: h2c" clients do); after CONNECT the
        // rest would be a tunnel, which is not ours to parse.
        _input.remove(0, llhttp_get_error_pos(&_parser) - data);
        if (_parser.method == HTTP_CONNECT) {
            _input.clear();
            closeGracefully();
            return false;
        }
        llhttp_resume_after_upgrade(&_parser);
    } else {
        const QByteArray reason = llhttp_get_error_reason(&_parser);
        _input.clear();
        if (_state == State::ReadingHead) {
            failRequestHead(_limitStatus ? _limitStatus : 400, reason);
            return false;
        }
        _bodyFailed = true;
        _keepAlive = false;
        _readWake.wake();
        if (_state == State::Draining)
            abort();
        return false;
    }
    if (_state == State::ReadingHead && _headComplete) {
        _headComplete = false;
        startRequest();
    } else if (_state == State::Draining && _messageComplete)
        nextRequest();
    return true;
}

void HttpConnection::startRequest()
{
    _headDeadline.stop();
    _headBegun = false;
    _servedAny = true;
    _request = std::move(_pendingRequest);
    _requestBody = std::make_unique<HttpRequestBody>(this);
    _request->setBody(_requestBody.get());
    const bool http10 = _request->versionMajor == 1 && _request->versionMinor == 0;
    _response = std::make_unique<HttpResponse>(this, _request->isHead(), http10);
    _state = State::Serving;
    _serving = true;
    QMetaObject::invokeMethod(
        this, [this] { ErrorReporter::runDetached(serve()); }, Qt::QueuedConnection);
}

QCoro::Task<void> HttpConnection::serve()
{
    enum class Outcome { Done, Closed, BadRequest, Failed } outcome = Outcome::Done;
    try {
        co_await _handler(*_request, *_response);
    } catch (const HttpConnectionClosed&) {
        outcome = Outcome::Closed;
    } catch (const HttpBadRequest&) {
        outcome = Outcome::BadRequest;
    } catch (...) {
        outcome = Outcome::Failed;
    }
    if (!_closed) {
        try {
            if (outcome == Outcome::BadRequest || outcome == Outcome::Failed) {
                if (_response->headersSent()) {
                    abort(); // the answer is cut short; the client must see it broken
                } else {
                    if (outcome == Outcome::BadRequest)
                        _keepAlive = false;
                    _response = std::make_unique<HttpResponse>(this, _request->isHead(), false);
                    co_await _response->send(outcome == Outcome::BadRequest ? 400 : 500);
                }
            } else if (!_response->ended()) {
                co_await _response->end();
            }
        } catch (...) {
            abort();
        }
    }
    requestFinished();
}

void HttpConnection::requestFinished()
{
    _serving = false;
    if (_closed) {
        maybeFinish();
        return;
    }
    if (_response->closesConnection() || !_keepAlive || _bodyFailed) {
        closeGracefully();
        return;
    }
    if (_messageComplete) {
        nextRequest();
        return;
    }
    _state = State::Draining;
    _body.clear();
    pump();
}

void HttpConnection::nextRequest()
{
    _request.reset();
    _requestBody.reset();
    _response.reset();
    _body.clear();
    _state = State::ReadingHead;
    _messageComplete = false;
    _expectContinue = false;
    _methodPending = true;
    _headBegun = !_input.isEmpty();
    if (_headBegun)
        startHeadDeadline();
    llhttp_resume(&_parser);
    if (_pumping)
        _pumpAgain = true;
    else
        QMetaObject::invokeMethod(this, &HttpConnection::pump, Qt::QueuedConnection);
}

QCoro::Task<QByteArray> HttpConnection::readBodyChunk()
{
    if (_expectContinue && !_continueSent && !_messageComplete && !_closed) {
        _continueSent = true;
        queue("HTTP/1.1 100 Continue\r\n\r\n");
    }
    for (;;) {
        if (!_body.isEmpty()) {
            QByteArray out;
            out.swap(_body);
            pump();
            co_return out;
        }
        if (_bodyFailed)
            throw HttpBadRequest("malformed request body");
        if (_messageComplete)
            co_return QByteArray();
        if (_closed)
            throw HttpConnectionClosed();
        co_await _readWake.wait();
    }
}

// ---- writing

void HttpConnection::releaseUnsent(qint64 bytes)
{
    bytes = std::min(bytes, _unsent);
    _unsent -= bytes;
    _budget->give(bytes);
}

// Bytes wait for room before they are queued, not after: a handler that is
// told to wait then holds nothing more than what it was about to send.
bool HttpConnection::mayQueue(qint64 bytes) const
{
    if (_unsent == 0)
        return true;
    return _unsent + bytes <= _limits.maxUnsentPerConnection && bytes <= _budget->free();
}

QCoro::Task<void> HttpConnection::send(QByteArray bytes)
{
    while (!_closed && !mayQueue(bytes.size()))
        co_await _writeWake.wait();
    if (_closed)
        throw HttpConnectionClosed();
    queue(bytes);
}

void HttpConnection::queue(const QByteArray& bytes)
{
    _socket->write(bytes);
    _unsent += bytes.size();
    _budget->take(bytes.size());
}

// Room is offered once at least half the connection's share is free, so
// that a streaming handler reads in large pieces.
qint64 HttpConnection::roomNow() const
{
    const qint64 own = _limits.maxUnsentPerConnection - _unsent;
    if (_unsent > _limits.maxUnsentPerConnection / 2)
        return 0;
    const qint64 shared = _budget->free();
    if (shared >= _limits.unsentShareBeyondTotal)
        return std::min(own, shared);
    return _unsent == 0 ? _limits.unsentShareBeyondTotal : 0;
}

QCoro::Task<qint64> HttpConnection::writeRoom()
{
    for (;;) {
        if (_closed)
            throw HttpConnectionClosed();
        if (const qint64 room = roomNow(); room > 0)
            co_return room;
        co_await _writeWake.wait();
    }
}

bool HttpConnection::canSendFile() const
{
    return !_closed && qobject_cast<QSslSocket*>(_socket) == nullptr && _socket->socketDescriptor() >= 0;
}

namespace {

// sendfile(2) has no MSG_NOSIGNAL: a client that has gone raises SIGPIPE,
// which must not end the process. While one lives, the signal is held back
// on this thread and a SIGPIPE raised meanwhile is taken off again at the
// end; one that was already pending before stays for whoever expects it.
class QuietPipe {
public:
    QuietPipe()
    {
        sigemptyset(&_pipeOnly);
        sigaddset(&_pipeOnly, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        _pendingBefore = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &_pipeOnly, &_previous);
    }
    ~QuietPipe()
    {
        const int error = errno;
        if (!_pendingBefore) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec now{};
                sigtimedwait(&_pipeOnly, nullptr, &now);
            }
        }
        pthread_sigmask(SIG_SETMASK, &_previous, nullptr);
        errno = error;
    }
    QuietPipe(const QuietPipe&) = delete;
    QuietPipe& operator=(const QuietPipe&) = delete;

private:
    sigset_t _pipeOnly{};
    sigset_t _previous{};
    bool _pendingBefore = false;
};

// A step on the pool sends at most this much, for at most this long, so
// that a fast client shares the pool's threads with the other downloads.
constexpr qint64 kSendFileStep = 64 * 1024 * 1024;
constexpr auto kSendFileStepTime = std::chrono::milliseconds(50);
// How long a step waits on the pool for a full socket to take more. A
// client slower than that is watched by the loop instead, holding no thread.
constexpr int kSendFileRoomWaitMs = 5;

// The descriptors a step on the pool sends with: its own references to the
// socket and the file, so that a connection dropped (or a file closed) on
// the loop meanwhile can never let the step write into whatever takes the
// freed number next.
class StepDescriptors {
public:
    StepDescriptors(int socketFd, int fileFd)
        : socket(::fcntl(socketFd, F_DUPFD_CLOEXEC, 0)), file(::fcntl(fileFd, F_DUPFD_CLOEXEC, 0))
    {
    }
    ~StepDescriptors()
    {
        if (socket >= 0)
            ::close(socket);
        if (file >= 0)
            ::close(file);
    }
    StepDescriptors(const StepDescriptors&) = delete;
    StepDescriptors& operator=(const StepDescriptors&) = delete;

    bool valid() const { return socket >= 0 && file >= 0; }

    const int socket;
    const int file;
};

struct SendFileStep {
    qint64 sent = 0;
    bool ended = false; // the file ended before the bytes asked for
    bool full = false;  // the client takes no more for now
    int error = 0;      // the send failed
};

// Sends up to COUNT bytes from OFFSET, call after call as long as the
// client keeps taking them: most of a fast download then goes without a
// trip back to the loop.
SendFileStep sendFileStep(const StepDescriptors& held, const std::atomic_bool& stop, qint64 offset, qint64 count)
{
    const QuietPipe quiet;
    const auto until = std::chrono::steady_clock::now() + kSendFileStepTime;
    SendFileStep step;
    off_t at = offset;
    while (step.sent < count) {
        if (stop.load(std::memory_order_relaxed)) {
            step.error = EPIPE;
            break;
        }
        const ssize_t sent = ::sendfile(held.socket, held.file, &at, size_t(count - step.sent));
        if (sent > 0) {
            step.sent += sent;
            if (std::chrono::steady_clock::now() >= until)
                break;
            continue;
        }
        if (sent == 0) {
            step.ended = true;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) {
            step.error = errno;
            break;
        }
        pollfd room{.fd = held.socket, .events = POLLOUT, .revents = 0};
        if (std::chrono::steady_clock::now() >= until || ::poll(&room, 1, kSendFileRoomWaitMs) <= 0) {
            step.full = true;
            break;
        }
    }
    return step;
}

} // namespace

// Qt's own write notifier is off while the socket holds nothing, so a
// notifier of this connection may watch the descriptor meanwhile. It goes
// when the connection closes, before the descriptor it watches.
QCoro::Task<void> HttpConnection::awaitWritable()
{
    if (!_sendFileRoom) {
        _sendFileRoom = std::make_unique<QSocketNotifier>(_socket->socketDescriptor(), QSocketNotifier::Write);
        connect(_sendFileRoom.get(), &QSocketNotifier::activated, this, [this] {
            _sendFileRoom->setEnabled(false);
            _writeWake.wake();
        });
    }
    _sendFileRoom->setEnabled(true);
    co_await _writeWake.wait();
    if (_sendFileRoom)
        _sendFileRoom->setEnabled(false);
}

QCoro::Task<void> HttpConnection::sendFile(int fd, qint64 offset, qint64 length, Executors& executors)
{
    // What the socket holds goes first, so the bytes stay in order.
    while (!_closed && _socket->bytesToWrite() > 0)
        co_await _writeWake.wait();
    if (_closed)
        throw HttpConnectionClosed();
    const auto held = std::make_shared<const StepDescriptors>(int(_socket->socketDescriptor()), fd);
    if (!held->valid())
        throw FileIoError("cannot hold the file for sending");
    // Full segments only while the file goes out; the last one leaves when
    // the cork comes off.
    const auto cork = [held](int on) { ::setsockopt(held->socket, IPPROTO_TCP, TCP_CORK, &on, sizeof on); };
    cork(1);
    const auto uncork = qScopeGuard([&] {
        if (!_closed)
            cork(0);
    });
    while (length > 0) {
        if (_closed)
            throw HttpConnectionClosed();
        // The socket never blocks, the file may: a page not in the cache is
        // read from the disk on the pool, never on the loop.
        const qint64 count = std::min(length, kSendFileStep);
        auto job = [held, stop = _sendFileStop, offset, count] { return sendFileStep(*held, *stop, offset, count); };
        QFuture<SendFileStep> stepping = executors.runIo(job);
        const SendFileStep step = co_await stepping;
        if (step.sent > 0) {
            offset += step.sent;
            length -= step.sent;
            _idle.start();
        }
        if (_closed)
            throw HttpConnectionClosed();
        if (step.ended)
            throw FileIoError("file ended early");
        if (step.error != 0) {
            abort();
            throw HttpConnectionClosed();
        }
        if (length > 0 && step.full)
            co_await awaitWritable();
    }
}

bool HttpConnection::mustCloseAfterResponse() const
{
    if (!_keepAlive || _bodyFailed)
        return true;
    // The client holds its body back until told to send it; without that
    // word the rest of the stream is undefined.
    return !_messageComplete && _expectContinue && !_continueSent;
}

void HttpConnection::failRequestHead(int status, const QByteArray& reason)
{
    const QByteArray body = reason + "\n";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + httpReasonPhrase(status) + "\r\n";
    out += "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
    queue(out);
    closeGracefully();
}

// ---- closing

void HttpConnection::closeGracefully()
{
    if (_closed)
        return;
    _socket->disconnectFromHost();
    if (_socket->state() == QAbstractSocket::UnconnectedState)
        markClosed();
}

void HttpConnection::markClosed()
{
    if (_closed)
        return;
    _closed = true;
    _sendFileStop->store(true);
    _sendFileRoom.reset();
    // Whatever the socket still holds is dropped with it.
    releaseUnsent(_unsent);
    _idle.stop();
    _headDeadline.stop();
    emit socketClosed();
    _readWake.wake();
    _writeWake.wake();
    maybeFinish();
}

void HttpConnection::maybeFinish()
{
    if (_serving || _finished)
        return;
    _finished = true;
    emit closed();
    deleteLater();
}

void HttpConnection::startHeadDeadline()
{
    _headWaitSince = std::chrono::steady_clock::now();
    _headDeadline.start();
}

bool HttpConnection::awaitsLateHead() const
{
    return !_closed && _state == State::ReadingHead && !_serving && (_headBegun || !_servedAny);
}

void HttpConnection::onHeadTimeout()
{
    if (!awaitsLateHead())
        return;
    if (_headBegun)
        failRequestHead(408, "request head not complete in time");
    else
        closeGracefully();
}

void HttpConnection::onIdleTimeout()
{
    // A closing socket waits for the peer to take the rest of the answer.
    const bool waitingForPeer = (_state == State::ReadingHead && !_serving) || _state == State::Draining ||
                                _readWake.hasWaiter() || _writeWake.hasWaiter() ||
                                _socket->state() == QAbstractSocket::ClosingState;
    if (waitingForPeer)
        abort();
    else
        _idle.start();
}

} // namespace orbvane
