#include "core/http/http_connection.h"

#include "core/http/http_errors.h"

#include <QMetaObject>
#include <QTcpSocket>

#include <cstring>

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

HttpConnection::HttpConnection(QTcpSocket* socket, HttpHandler handler, HttpLimits limits, QObject* parent)
    : QObject(parent), _socket(socket), _handler(std::move(handler)), _limits(limits), _readWake(this), _writeWake(this)
{
    _socket->setParent(this);
    // Qt stops reading from the kernel when this much waits unread, so a
    // body nobody consumes holds back the sender instead of filling memory.
    _socket->setReadBufferSize(kReadChunk * 2);
    llhttp_init(&_parser, HTTP_REQUEST, settings());
    _parser.data = this;
    connect(_socket, &QTcpSocket::readyRead, this, [this] {
        _idle.start();
        pump();
    });
    connect(_socket, &QTcpSocket::bytesWritten, this, [this] {
        _idle.start();
        if (_socket->bytesToWrite() <= kWriteLowWater)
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
    QMetaObject::invokeMethod(this, &HttpConnection::pump, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::abort()
{
    if (_closed)
        return;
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
                const QByteArray more = _socket->read(kReadChunk);
                if (more.isEmpty())
                    break;
                _input += more;
            }
            if (!parseInput())
                break;
        }
    } while (_pumpAgain && !_closed);
    _pumping = false;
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
    _request = std::move(_pendingRequest);
    _requestBody = std::make_unique<HttpRequestBody>(this);
    _request->setBody(_requestBody.get());
    const bool http10 = _request->versionMajor == 1 && _request->versionMinor == 0;
    _response = std::make_unique<HttpResponse>(this, _request->isHead(), http10);
    _state = State::Serving;
    _serving = true;
    QMetaObject::invokeMethod(
        this, [this] { serve(); }, Qt::QueuedConnection);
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
        _socket->write("HTTP/1.1 100 Continue\r\n\r\n");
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

QCoro::Task<void> HttpConnection::send(QByteArray bytes)
{
    if (_closed)
        throw HttpConnectionClosed();
    _socket->write(bytes);
    while (!_closed && _socket->bytesToWrite() > kWriteHighWater)
        co_await _writeWake.wait();
    if (_closed)
        throw HttpConnectionClosed();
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
    _socket->write(out);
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
    _idle.stop();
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
