/*
 * Renders the head of an answer and frames its body by a set length, by chunks or by the end of
 * the connection. The first of sendHead(), write(), sendFile() or end() to need the head has it
 * built, which fixes the framing for the rest of the answer. Status, headers and length must
 * therefore be set before that. end() completes the framing and comes last; send() runs the whole
 * sequence for a body already in memory.
 */
#include "core/http/http_response.h"

#include "core/http/http_connection.h"

#include <algorithm>

namespace orbvane {

QByteArray httpReasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 207:
        return "Multi-Status";
    case 301:
        return "Moved Permanently";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Content Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 417:
        return "Expectation Failed";
    case 423:
        return "Locked";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    case 507:
        return "Insufficient Storage";
    default:
        // An unlisted status still gets a well-formed status line; clients go by the number.
        return "Status";
    }
}

HttpResponse::HttpResponse(HttpConnection* connection, bool headRequest, bool http10)
    : _connection(connection), _headRequest(headRequest), _http10(http10)
{
}

bool HttpResponse::bodyAllowed() const
{
    // HTTP ends these answers with their head, so they get no framing header and write() drops
    // their data.
    return _status >= 200 && _status != 204 && _status != 304;
}

QByteArray HttpResponse::head()
{
    QByteArray out;
    out.reserve(512);
    out += "HTTP/1.1 " + QByteArray::number(_status) + ' ' + httpReasonPhrase(_status) + "\r\n";
    // Framing is decided here alone: a value set by a handler could contradict the bytes that
    // follow.
    _headers.remove("Content-Length");
    _headers.remove("Transfer-Encoding");
    _headers.remove("Connection");
    // A set length wins. HTTP/1.0 knows no chunks, so there the close marks the end; a HEAD answer
    // of unknown length to a newer client needs no framing, as no body follows.
    if (bodyAllowed()) {
        if (_contentLength)
            _headers.add("Content-Length", QByteArray::number(*_contentLength));
        else if (_http10)
            _closeAfter = true; // the end of the body is the end of the connection
        else if (!_headRequest) {
            _chunked = true;
            _headers.add("Transfer-Encoding", "chunked");
        }
    }
    // Asked while the head is built, because the header below cannot be added later.
    if (_connection->mustCloseAfterResponse())
        _closeAfter = true;
    if (_closeAfter)
        _headers.add("Connection", "close");
    for (const auto& [name, value] : _headers.fields())
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    // Set before the bytes are sent, so a call made while that send waits builds no second head.
    _headersSent = true;
    return out;
}

QCoro::Task<void> HttpResponse::sendHead()
{
    if (_headersSent)
        co_return;
    co_await _connection->send(head());
}

QCoro::Task<void> HttpResponse::write(QByteArray data)
{
    QByteArray out = _headersSent ? QByteArray() : head();
    // Empty data must not be framed: a chunk of size 0 would end the body early.
    if (!_headRequest && bodyAllowed() && !data.isEmpty()) {
        // Bytes past the announced length would be taken for the next answer: with 10 announced
        // and 8 sent, 5 more are cut to 2.
        if (_contentLength && _bodySent + data.size() > *_contentLength)
            data.truncate(*_contentLength - _bodySent);
        _bodySent += data.size();
        if (_chunked && data.size() >= kShareChunksFrom) {
            // Framed by writes of their own: the socket then keeps the
            // chunk as it is instead of a copy.
            out += QByteArray::number(data.size(), 16) + "\r\n";
            co_await _connection->send(std::move(out));
            co_await _connection->send(std::move(data));
            // Closes the chunk through the send at the end: 65536 bytes go out as the size line
            // "10000", the data and this line break.
            out = "\r\n";
        } else if (_chunked)
            out += QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
        else if (out.isEmpty())
            out = std::move(data);
        else
            out += data;
    }
    if (!out.isEmpty())
        co_await _connection->send(std::move(out));
}

QCoro::Task<bool> HttpResponse::sendFile(int fd, qint64 offset, qint64 length, Executors& executors)
{
    // Once the head is out, its framing binds: raw file bytes cannot go into a chunked body. This
    // is settled before sendHead(), so that false still means nothing was sent.
    const bool framed = _headersSent ? !_chunked && _contentLength : _contentLength || !bodyAllowed();
    if (!framed || !_connection->canSendFile())
        co_return false;
    co_await sendHead();
    if (_headRequest || !bodyAllowed())
        co_return true;
    // The length is set whenever this is reached, since an answer accepted without one allows no
    // body and has returned above.
    length = std::min(length, *_contentLength - _bodySent);
    if (length <= 0)
        co_return true;
    _bodySent += length;
    co_await _connection->sendFile(fd, offset, length, executors);
    co_return true;
}

void HttpResponse::whenClientGone(QObject* context, std::function<void()> callback)
{
    // The signal may have been emitted already, so the callback runs inside this call.
    if (_connection->isClosed()) {
        callback();
        return;
    }
    QObject::connect(_connection, &HttpConnection::socketClosed, context, std::move(callback),
                     Qt::SingleShotConnection);
}

QCoro::Task<qint64> HttpResponse::writeRoom()
{
    co_return co_await _connection->writeRoom();
}

QCoro::Task<void> HttpResponse::end(QByteArray last)
{
    if (_ended)
        co_return;
    if (!_headersSent && !_contentLength && bodyAllowed())
        _contentLength = last.size();
    co_await write(std::move(last));
    // A throw from write() leaves ended() false.
    _ended = true;
    // The empty chunk that ends the body; HEAD answers are never marked chunked, so none gets it.
    if (_chunked)
        co_await _connection->send("0\r\n\r\n");
    // A body shorter than announced cannot be framed any more.
    if (!_headRequest && bodyAllowed() && _contentLength && _bodySent < *_contentLength)
        _closeAfter = true;
}

// The status and type take effect only if the head has not been built yet.
QCoro::Task<void> HttpResponse::send(int status, QByteArray body, QByteArray contentType)
{
    _status = status;
    if (!contentType.isEmpty())
        setHeader("Content-Type", contentType);
    // Taken before the body is moved away; a HEAD answer thus announces the size of a body it does
    // not send.
    if (bodyAllowed())
        _contentLength = body.size();
    co_await end(std::move(body));
}

} // namespace orbvane
