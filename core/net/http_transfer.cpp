/*
 * Carries one exchange over Qt's network access manager. run() starts the reply, connects its
 * signals and waits: pullBody() feeds a body sink piece by piece, while otherwise drain() empties
 * the reply into the response file or memory as data arrives. onHead() picks the destination from
 * the status. Timeout, cancellation and write errors all go through fail(), which records the
 * first one and aborts the reply, and run() throws it once the waiting is over.
 */
#include "core/net/http_transfer.h"

#include "core/net/http_exchange.h"
#include "core/net/http_redirect.h"

#include <QCoroNetworkReply>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <exception>
#include <stop_token>

namespace orbvane {
namespace {

using Kind = HttpClientError::Kind;

QNetworkRequest networkRequest(const HttpClientRequest& request)
{
    QNetworkRequest out(request.url);
    // Redirects are followed by HttpClient under its own policy; cookies are
    // only what the caller puts in the headers.
    out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    out.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    out.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // setRawHeader() replaces an earlier value of the same name, so repeated names must be joined
    // first or only the last would be sent.
    const HttpHeaders joined = joinedHeaders(request.headers);
    for (const auto& [name, value] : joined.fields())
        out.setRawHeader(name, value);
    return out;
}

// The errors Qt reports for an answer that arrived with a non-2xx status;
// everything else is a failed transport.
bool isStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

HttpClientError transportError(const QNetworkReply& reply, const QString& request)
{
    const auto kind = [&] {
        switch (reply.error()) {
        case QNetworkReply::HostNotFoundError:
            return Kind::HostNotFound;
        case QNetworkReply::ConnectionRefusedError:
            return Kind::ConnectionRefused;
        case QNetworkReply::RemoteHostClosedError:
            return Kind::ConnectionClosed;
        case QNetworkReply::SslHandshakeFailedError:
            return Kind::Tls;
        case QNetworkReply::TimeoutError:
            return Kind::Timeout;
        case QNetworkReply::OperationCanceledError:
            return Kind::Cancelled;
        default:
            return Kind::Network;
        }
    }();
    return transportFailure(kind, request, reply.url(), reply.errorString());
}

} // namespace

// The sink feed is made from the member _request, as the parameter has been moved from by then;
// _request must therefore be declared before _sinkFeed. The timer is restarted whenever the reply
// shows activity, so the timeout limits silence and not the length of the exchange.
HttpTransfer::HttpTransfer(QNetworkAccessManager& manager, HttpClientRequest request, QIODevice* sink,
                           std::unique_ptr<QIODevice> body)
    : _manager(manager), _request(std::move(request)), _sink(sink), _bodyDevice(std::move(body)),
      _sinkFeed(_request.bodySink)
{
    _idle.setSingleShot(true);
    _idle.setInterval(_request.timeout);
    connect(&_idle, &QTimer::timeout, this, [this] { fail(Kind::Timeout, idleTimeoutText(_request.timeout)); });
}

HttpTransfer::~HttpTransfer()
{
    if (_reply) {
        // Without this, signals sent before the deferred deletion could still reach handlers of an
        // object that is gone.
        _reply->disconnect(this);
        _reply->deleteLater();
    }
}

QCoro::Task<HttpClientResponse> HttpTransfer::run()
{
    QNetworkReply* reply = start();
    _reply = reply;
    watch(reply);
    _idle.start();
    // The stop may come from another thread: the failure is recorded on
    // this object's thread.
    const std::stop_callback onStop(_request.cancel, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                fail(Kind::Cancelled, QStringLiteral("cancelled"));
                _sinkFeed.abandon();
            },
            Qt::QueuedConnection);
    });
    if (_request.bodySink) {
        auto pulling = pullBody();
        co_await pulling;
        // Destroying the client deletes its replies.
        if (!_reply)
            throw transportFailure(Kind::Cancelled, describe(), _request.url, {});
    } else {
        co_await reply;
    }
    _idle.stop();
    drain();
    // The sink's own exception comes first: pullBody() also records a general FileIo failure for
    // it, which would hide the real cause.
    if (_sinkFeed.failure())
        std::rethrow_exception(_sinkFeed.failure());
    if (_failure)
        throw *_failure;
    // A 404 comes with both a status and a Qt error, yet it is an answer and is returned. An error
    // outside isStatusError(), such as a connection closed after a 200 head, is still thrown.
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (reply->error() != QNetworkReply::NoError && !(answered && isStatusError(reply->error())))
        throw transportError(*reply, describe());
    // Qt may report a body cut off by a reset as complete; the announced
    // length tells.
    if (cutShort())
        throw transportFailure(Kind::ConnectionClosed, describe(), _request.url, {});
    co_return answer();
}

QNetworkReply* HttpTransfer::start()
{
    const QNetworkRequest request = networkRequest(_request);
    const QByteArray& method = _request.method;
    if (_bodyDevice) {
        QNetworkRequest sized = request;
        sized.setHeader(QNetworkRequest::ContentLengthHeader, _bodyDevice->size());
        QNetworkReply* reply = _manager.sendCustomRequest(sized, method, _bodyDevice.get());
        // The reply reads the device while sending, so it takes ownership and the device lives
        // exactly as long as needed, even if this object goes first.
        _bodyDevice.release()->setParent(reply);
        return reply;
    }
    // Without a device the body must be the in-memory alternative; std::get throws for any other.
    const QByteArray& bytes = std::get<QByteArray>(_request.body);
    if (method == "HEAD")
        return _manager.head(request);
    if (method == "GET" && bytes.isEmpty())
        return _manager.get(request);
    return _manager.sendCustomRequest(request, method, bytes);
}

void HttpTransfer::watch(QNetworkReply* reply)
{
    // With a bounded buffer the reply stops reading from the network when it is full, so a slow
    // sink holds back the server instead of filling memory.
    if (_sink || _request.bodySink)
        reply->setReadBufferSize(kReadBufferBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        _idle.start();
        onHead();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        _idle.start();
        if (_request.bodySink)
            _wake.wake();
        else
            drain();
    });
    if (_request.bodySink) {
        // An aborted reply (the client ended, or the request was stopped)
        // brings no more pieces: a sink still busy with the last is let go.
        connect(reply, &QNetworkReply::finished, this, [this] {
            if (_reply && _reply->error() == QNetworkReply::OperationCanceledError)
                _sinkFeed.abandon();
            _wake.wake();
        });
        connect(reply, &QObject::destroyed, this, [this] {
            _sinkFeed.abandon();
            _wake.wake();
        });
    }
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        _idle.start();
        // The body of a redirect that will be followed is not the caller's download, so its
        // progress is not reported.
        if (_final && _request.onDownloadProgress)
            _request.onDownloadProgress(received, total);
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        _idle.start();
        // Qt reports (0, 0) once the request is out, with or without a body.
        if ((sent != 0 || total != 0) && _request.onUploadProgress)
            _request.onUploadProgress(sent, total);
    });
}

QCoro::Task<void> HttpTransfer::pullBody()
{
    // Bytes may remain after the reply has finished, so both conditions are needed to deliver the
    // tail. _reply is tested again on each round because it can vanish during either wait.
    while (_reply && (!_reply->isFinished() || _reply->bytesAvailable() > 0)) {
        if (_failure || _reply->bytesAvailable() == 0) {
            // Once failed, only the end of the aborted reply is waited for.
            if (_failure && _reply->isFinished())
                co_return;
            co_await _wake.wait();
            continue;
        }
        if (!_headSeen)
            onHead();
        if (!_toBodySink) {
            drain();
            continue;
        }
        QByteArray piece = _reply->read(kReadChunk);
        _received += piece.size();
        // The next piece is read only after this write ends, so the sink has one piece at a time
        // and the rest waits in the reply's bounded buffer. The head is made only if the sink has
        // not begun.
        auto writing = _sinkFeed.write([this] { return answer(); }, std::move(piece));
        if (!co_await writing)
            fail(Kind::FileIo, QStringLiteral("the body could not be taken"));
        // The sink's own time is no silence of the connection.
        _idle.start();
    }
}

// Works out where the body goes and may run more than once. With status 0 there is no head yet,
// _headSeen stays false and a later call tries again.
void HttpTransfer::onHead()
{
    const int status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    _headSeen = status != 0;
    _final = !isFollowedRedirect(_request, status, _reply->rawHeader("Location"));
    const bool success = status >= 200 && status < 300;
    // By default a 404 is kept in memory even with a body sink; with sinkEveryStatus it goes to
    // the sink, but a redirect about to be followed does not. The response file takes 2xx bodies
    // only, so an error page never ends up in it.
    _toBodySink = _request.bodySink && (success || (_request.sinkEveryStatus && _headSeen && _final));
    _toSink = !_toBodySink && _sink && success;
}

void HttpTransfer::drain()
{
    if (!_reply)
        return;
    if (!_headSeen)
        onHead();
    // The body sink's pieces are pulled by pullBody() alone.
    if (_toBodySink)
        return;
    while (_reply->bytesAvailable() > 0) {
        const QByteArray chunk = _reply->read(kReadChunk);
        // After a failure the remaining bytes are still read, but thrown away, so that the loop
        // comes to an end.
        if (_failure)
            continue;
        _received += chunk.size();
        keep(chunk);
    }
}

void HttpTransfer::keep(const QByteArray& chunk)
{
    if (_toSink) {
        if (_sink->write(chunk) != chunk.size())
            fail(Kind::FileIo, QStringLiteral("cannot write %1: %2; check the free space and the folder's permissions")
                                   .arg(_request.responseFile, _sink->errorString()));
        return;
    }
    // The limit itself is allowed: with a maximum of 10 and 8 bytes held, a chunk of 2 is kept and
    // a chunk of 3 fails. What was gathered is dropped at once.
    if (_body.size() + chunk.size() > _request.maxBodyBytes) {
        _body.clear();
        fail(Kind::BodyTooLarge, bodyTooLargeText(_request.maxBodyBytes));
        return;
    }
    _body += chunk;
}

void HttpTransfer::fail(HttpClientError::Kind kind, const QString& why)
{
    // The first failure wins. The abort below causes an error of its own, which must not replace
    // the reason for it.
    if (_failure || !_reply)
        return;
    // Set now although the abort is queued, so data arriving in between is already discarded.
    _failure.emplace(kind, describe() + QStringLiteral(": ") + why);
    // Aborting finishes the reply at once, which resumes run() and may end
    // this object: never from inside one of its own handlers.
    QMetaObject::invokeMethod(
        _reply, [reply = _reply] { reply->abort(); }, Qt::QueuedConnection);
}

HttpClientResponse HttpTransfer::answer() const
{
    HttpClientResponse response;
    response.status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.reason = _reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    for (const auto& [name, value] : _reply->rawHeaderPairs())
        response.headers.add(name, value);
    // Holds only what keep() gathered in memory; a body that went to a file or sink is not
    // repeated here.
    response.body = _body;
    response.url = _reply->url();
    return response;
}

bool HttpTransfer::cutShort() const
{
    // A HEAD answer may announce a length but carries no body, and Qt may unpack an encoded body,
    // so the bytes counted need not match the announced length.
    if (_request.method == "HEAD" || _reply->hasRawHeader("Content-Encoding"))
        return false;
    const QVariant announced = _reply->header(QNetworkRequest::ContentLengthHeader);
    // Announced 1000 and received 600 is cut short; without a Content-Length there is nothing to
    // compare and the answer counts as whole.
    return announced.isValid() && _received < announced.toLongLong();
}

QString HttpTransfer::describe() const
{
    return describeRequest(_request.method, _request.url);
}

} // namespace orbvane
