/*
 * Carries one HTTP/1.1 exchange over a pooled or new socket and gives its outcome from run().
 * Socket signals drive it: sendHead() writes once the connection is ready, pump() adds the body as
 * the socket drains, and pull() hands arriving bytes to the parser, whose callbacks onHead() and
 * keep() choose between memory and the sink. With a sink, feedSink() passes pieces on one at a
 * time and pulls again after each. The first of finish() and failWith() settles the exchange and
 * wakes run(), which pools the socket or aborts it.
 */
#include "core/net/http_direct_transfer.h"

#include "core/net/http_exchange.h"
#include "core/net/http_redirect.h"

#include <QIODevice>
#include <QMetaObject>
#include <QSslSocket>

#include <exception>
#include <stop_token>

namespace orbvane {
namespace {

using Kind = HttpClientError::Kind;

bool isHttps(const QUrl& url)
{
    return url.scheme() == QLatin1String("https");
}

int defaultPort(const QUrl& url)
{
    return isHttps(url) ? 443 : 80;
}

QByteArray hostField(const QUrl& url)
{
    // QUrl gives an IPv6 host without its brackets, so they are put back: ::1 on port 8080 becomes
    // [::1]:8080. A port equal to the scheme's default is left out even when the address spells
    // it.
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1 && url.port() != defaultPort(url))
        host += ':' + QByteArray::number(url.port());
    return host;
}

QByteArray requestTarget(const QUrl& url)
{
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    // An address with a query right after the host, such as ?q=1, becomes /?q=1, and one with no
    // path at all becomes /.
    if (!target.startsWith('/'))
        target.prepend('/');
    return target;
}

Kind kindOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return Kind::HostNotFound;
    case QAbstractSocket::ConnectionRefusedError:
        return Kind::ConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError:
        return Kind::ConnectionClosed;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return Kind::Tls;
    case QAbstractSocket::SocketTimeoutError:
        return Kind::Timeout;
    default:
        return Kind::Network;
    }
}

} // namespace

HttpDirectTransfer::HttpDirectTransfer(HttpClientRequest request, std::unique_ptr<QIODevice> body, QObject& shutdown,
                                       HttpConnectionPool& pool, bool reuse)
    : _request(std::move(request)), _body(std::move(body)), _pool(pool),
      _parser(_request.method == "HEAD", kMaxHeadBytes,
              {.head = [this](const HttpAnswerHead& head) { onHead(head); },
               .body = [this](QByteArray bytes) { keep(std::move(bytes)); }}),
      _sinkFeed(_request.bodySink)
{
    if (reuse)
        _socket = _pool.take(_request.url);
    _reused = _socket != nullptr;
    _connected = _reused;
    if (!_socket && isHttps(_request.url))
        _socket = std::make_unique<QSslSocket>();
    else if (!_socket)
        _socket = std::make_unique<QTcpSocket>();
    _idle.setSingleShot(true);
    _idle.setInterval(_request.timeout);
    connect(&_idle, &QTimer::timeout, this, [this] { fail(Kind::Timeout, idleTimeoutText(_request.timeout)); });
    _readLowWater.emplace(*_socket);
    connect(&shutdown, &QObject::destroyed, this, [this] {
        // The pool goes with the client, perhaps before run() resumes.
        _poolGone = true;
        // Changes nothing once the exchange is done, which is why run() also tests _poolGone
        // before giving the socket back.
        failWith(transportFailure(Kind::Cancelled, describe(), _request.url, {}));
        _sinkFeed.abandon();
    });
}

HttpDirectTransfer::~HttpDirectTransfer()
{
    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
    }
}

QCoro::Task<HttpClientResponse> HttpDirectTransfer::run()
{
    // The stop may come from another thread: the failure is recorded on
    // this object's thread.
    const std::stop_callback onStop(_request.cancel, [this] {
        // Queued even on this thread: if the stop was requested before run(), the callback fires
        // inside its own constructor, before the signals are connected.
        QMetaObject::invokeMethod(
            this,
            [this] {
                fail(Kind::Cancelled, QStringLiteral("cancelled"));
                _sinkFeed.abandon();
            },
            Qt::QueuedConnection);
    });
    connectSignals(!_reused);
    open();
    if (_request.bodySink) {
        auto feeding = feedSink();
        co_await feeding;
    } else {
        while (!_done && !_failure)
            co_await _wake.wait();
    }
    _idle.stop();
    _socket->disconnect(this);
    // The next exchange on this connection starts with a short head.
    _readLowWater->reset();
    if (!_sinkFeed.failure() && !_failure && !_poolGone && reusable())
        _pool.give(_request.url, std::move(_socket));
    else
        _socket->abort();
    // The sink's exception goes first: feedSink() may also have recorded a FileIo failure for the
    // same event, and the caller is to see the original.
    if (_sinkFeed.failure())
        std::rethrow_exception(_sinkFeed.failure());
    if (_failure)
        throw *_failure;
    co_return answer();
}

QCoro::Task<void> HttpDirectTransfer::feedSink()
{
    // A failure ends the loop with pending pieces undelivered. A finished answer ends it only when
    // nothing is pending, so pieces still queued when finish() runs reach the sink first.
    while (!_failure) {
        if (_pendingBytes == 0) {
            if (_done)
                co_return;
            co_await _wake.wait();
            continue;
        }
        auto writing = _sinkFeed.write([this] { return answer(); }, takePiece());
        if (!co_await writing) {
            fail(Kind::FileIo, QStringLiteral("the body could not be taken"));
            co_return;
        }
        // The sink's own time is no silence of the connection.
        if (!_done && !_failure)
            rearmIdle();
        // Taking a piece may have made room below kSinkAheadBytes, and no new readyRead need come
        // for bytes already in the socket's buffer, so reading resumes here.
        pull();
    }
}

// Needs a non-empty queue. Small pieces are joined up to kSinkPieceBytes to save calls to the
// sink; a first piece larger than that goes out whole.
QByteArray HttpDirectTransfer::takePiece()
{
    QByteArray piece = std::move(_pending.front());
    _pending.pop_front();
    while (!_pending.empty() && piece.size() + _pending.front().size() <= kSinkPieceBytes) {
        piece += _pending.front();
        _pending.pop_front();
    }
    _pendingBytes -= piece.size();
    return piece;
}

HttpClientResponse HttpDirectTransfer::answer() const
{
    const HttpAnswerHead& head = _parser.head();
    HttpClientResponse response;
    response.status = head.status;
    response.reason = head.reason;
    response.headers = head.headers;
    response.body = _answerBody;
    response.url = _request.url;
    return response;
}

// An answer can be complete when only 40,000 of 100,000 body bytes were queued. The server could
// take the next request's head for the rest of that body, so such a connection is not kept.
bool HttpDirectTransfer::reusable() const
{
    // Only a connection whose exchange ended exactly where its framing says,
    // with the whole request sent and nothing more to read, is in a known
    // state for the next one.
    return _done && _parser.leavesConnectionReusable() && !_peerClosed && _bodyQueued == _bodySize &&
           _socket->bytesToWrite() == 0 && _socket->bytesAvailable() == 0 &&
           _socket->state() == QAbstractSocket::ConnectedState;
}

void HttpDirectTransfer::connectSignals(bool connecting)
{
    if (connecting) {
        const bool tls = isHttps(_request.url);
        connect(_socket.get(), &QAbstractSocket::connected, this, [this, tls] {
            // Over TLS this signal comes before the handshake, so sending the head and ending the
            // connecting phase both wait for encrypted.
            _connected = !tls;
            rearmIdle();
            // Every write goes out as it is made: with Nagle's rule, the last
            // small piece of a body waits for the peer's delayed
            // acknowledgement of the piece before.
            _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            if (!tls)
                sendHead();
        });
        if (auto* secure = qobject_cast<QSslSocket*>(_socket.get()))
            connect(secure, &QSslSocket::encrypted, this, [this] {
                _connected = true;
                rearmIdle();
                sendHead();
            });
    }
    connect(_socket.get(), &QIODevice::bytesWritten, this, [this](qint64 bytes) { onBytesWritten(bytes); });
    connect(_socket.get(), &QIODevice::readyRead, this, [this] {
        rearmIdle();
        pull();
    });
    connect(_socket.get(), &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { onSocketError(error); });
}

void HttpDirectTransfer::rearmIdle()
{
    if (_connected && _request.timeoutOnlyConnecting)
        _idle.stop();
    else
        _idle.start();
}

void HttpDirectTransfer::open()
{
    _bodySize = _body ? _body->size() : 0;
    // Zero means no limit. With a sink, the limit lets unread bytes hold the server back through
    // TCP. It is set for each exchange because a pooled socket keeps the previous value.
    _socket->setReadBufferSize(_request.bodySink ? kReadBufferBytes : 0);
    rearmIdle();
    if (_reused) {
        sendHead();
        return;
    }
    const QUrl& url = _request.url;
    const auto port = static_cast<quint16>(url.port(defaultPort(url)));
    // Verified against the system's authorities and the host name, as the
    // network access manager verifies it.
    if (auto* secure = qobject_cast<QSslSocket*>(_socket.get()))
        secure->connectToHostEncrypted(url.host(), port);
    else
        _socket->connectToHost(url.host(), port);
}

void HttpDirectTransfer::sendHead()
{
    // The caller's framing fields are dropped because the body goes out under the length in
    // _bodySize; a second, differing one would leave it unclear where the request ends.
    HttpHeaders headers = joinedHeaders(_request.headers);
    headers.remove("Content-Length");
    headers.remove("Transfer-Encoding");
    headers.remove("Connection");
    QByteArray head = _request.method + ' ' + requestTarget(_request.url) + " HTTP/1.1\r\n";
    if (!headers.contains("Host"))
        head += "Host: " + hostField(_request.url) + "\r\n";
    for (const auto& [name, value] : headers.fields())
        head += name + ": " + value + "\r\n";
    if (_body || (_request.method != "GET" && _request.method != "HEAD"))
        head += "Content-Length: " + QByteArray::number(_bodySize) + "\r\n";
    head += "\r\n";
    _headBytes = head.size();
    _socket->write(head);
    pump();
}

// Runs after the head and again as the socket drains, so the socket's queue grows by at most one
// block past kWriteAheadBytes. It stops early if the answer is complete before the whole body is
// sent.
void HttpDirectTransfer::pump()
{
    while (!_done && !_failure && _bodyQueued < _bodySize && _socket->bytesToWrite() < kWriteAheadBytes) {
        const QByteArray block = _body->read(qMin(kBlockBytes, _bodySize - _bodyQueued));
        if (block.isEmpty()) {
            fail(Kind::FileIo, QStringLiteral("cannot read the body after %1 of its %2 bytes: %3")
                                   .arg(_bodyQueued)
                                   .arg(_bodySize)
                                   .arg(_body->errorString()));
            return;
        }
        _bodyQueued += block.size();
        _socket->write(block);
    }
}

void HttpDirectTransfer::onBytesWritten(qint64 bytes)
{
    rearmIdle();
    _written += bytes;
    // The count includes the head: with a 200-byte head and a 1000-byte body, 700 bytes written
    // means 500 of the body, and anything up to 200 means 0.
    const qint64 sent = qBound<qint64>(0, _written - _headBytes, _bodySize);
    if (sent > 0 && sent > _reported && !_done && !_failure) {
        _reported = sent;
        if (_request.onUploadProgress)
            _request.onUploadProgress(sent, _bodySize);
    }
    pump();
}

void HttpDirectTransfer::pull()
{
    if (_done || _failure || _pendingBytes >= kSinkAheadBytes)
        return;
    // The parser takes what was read whole and keeps at most what follows
    // the answer. Read with the size known: readAll() grows its array one
    // buffer chunk at a time, copying what it holds again at every step.
    // What one read off the kernel brought is one chunk of a plain socket's
    // buffer, and comes out as it is, without a copy.
    _parser.feed(_socket->read(_socket->bytesAvailable()));
    if (!_parser.error().isEmpty())
        malformed(_parser.error());
    else if (_parser.complete())
        finish();
    // Tested after the feed, so an answer that arrived together with the close is parsed first; if
    // that settled the exchange, settleClose() returns at once.
    if (_peerClosed && _socket->bytesAvailable() == 0)
        settleClose();
    tuneReadLowWater();
}

// A long body over a plain socket is read in gulps (SocketReadLowWater).
void HttpDirectTransfer::tuneReadLowWater()
{
    // Of a length of 1,000,000 with 300,000 received and 100,000 in the socket's buffer, 600,000
    // bytes are still expected. Until the head is parsed the length counts as -1 and no low water
    // is set.
    const qint64 length = _parser.headDone() ? _parser.head().length : -1;
    if (!_done && !_failure && length > 0 && !_parser.complete() && !qobject_cast<QSslSocket*>(_socket.get()))
        _readLowWater->expect(length - _received - _socket->bytesAvailable(), kBodyLowWater);
    else
        _readLowWater->reset();
}

void HttpDirectTransfer::onSocketError(QAbstractSocket::SocketError error)
{
    if (_done || _failure)
        return;
    if (error == QAbstractSocket::RemoteHostClosedError) {
        // What the peer sent before closing may still wait behind a busy
        // sink: the close counts once that is read.
        _peerClosed = true;
        pull();
        return;
    }
    // Only a pooled connection that fails before the parser has started counts, since send() then
    // repeats the request on a new one. It is set before failWith() wakes run().
    _droppedBeforeAnswer = _reused && !_parser.started();
    failWith(transportFailure(kindOf(error), describe(), _request.url, _socket->errorString()));
}

void HttpDirectTransfer::settleClose()
{
    if (_done || _failure)
        return;
    // An HTTP answer with neither a stated length nor chunks ends where the connection does, so a
    // close can be its normal end.
    if (_parser.close()) {
        finish();
        return;
    }
    _droppedBeforeAnswer = _reused && !_parser.started();
    failWith(transportFailure(Kind::ConnectionClosed, describe(), _request.url, _socket->errorString()));
}

void HttpDirectTransfer::onHead(const HttpAnswerHead& head)
{
    // This fixes where the body goes before its bytes come: a followed 302 stays in memory even
    // with sinkEveryStatus, while a 404 reaches the sink only with it.
    _final = !isFollowedRedirect(_request, head.status, head.headers.value("Location"));
    _toSink = _request.bodySink && ((head.status >= 200 && head.status < 300) || (_request.sinkEveryStatus && _final));
}

void HttpDirectTransfer::keep(QByteArray bytes)
{
    if (bytes.isEmpty() || _failure)
        return;
    _received += bytes.size();
    if (_toSink) {
        _pendingBytes += bytes.size();
        _pending.push_back(std::move(bytes));
        _wake.wake();
    } else if (_answerBody.size() + bytes.size() > _request.maxBodyBytes) {
        // A body of exactly maxBodyBytes passes: with a limit of 100 and 80 held, 20 more bytes
        // fit and 21 fail.
        _answerBody.clear();
        fail(Kind::BodyTooLarge, bodyTooLargeText(_request.maxBodyBytes));
        return;
    } else {
        _answerBody += bytes;
    }
    if (_final && _request.onDownloadProgress)
        _request.onDownloadProgress(_received, _parser.head().length);
}

void HttpDirectTransfer::finish()
{
    if (_done || _failure)
        return;
    _done = true;
    _idle.stop();
    _wake.wake();
}

void HttpDirectTransfer::fail(HttpClientError::Kind kind, const QString& why)
{
    failWith(HttpClientError(kind, describe() + QStringLiteral(": ") + why));
}

void HttpDirectTransfer::failWith(HttpClientError error)
{
    // _done and _failure exclude each other and the first one set stands, so a cancel or time-out
    // that comes later changes nothing.
    if (_done || _failure)
        return;
    _failure.emplace(std::move(error));
    _idle.stop();
    _wake.wake();
}

void HttpDirectTransfer::malformed(const QString& what)
{
    fail(Kind::Network, QStringLiteral("the server's answer is malformed (%1); check the server address").arg(what));
}

QString HttpDirectTransfer::describe() const
{
    return describeRequest(_request.method, _request.url);
}

} // namespace orbvane
