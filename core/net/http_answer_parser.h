#pragma once

#include "core/http/http_headers.h"

#include <QByteArray>
#include <QString>

#include <functional>

#include <llhttp.h>

namespace orbvane {

// The head of the answer that counts (interim 1xx answers are passed over).
struct HttpAnswerHead {
    int status = 0;
    QByteArray reason; // as sent
    HttpHeaders headers;
    // The body's size when a Content-Length frames it; else -1.
    qint64 length = -1;
};

// Reads one HTTP/1.x answer as it arrives, in pieces of any size, with
// llhttp in response mode: the head once it is whole, then the body's bytes
// as they come, free of chunk framing. Each piece handed in is consumed
// whole up to the end of the answer; a body piece that runs to the end of
// what was handed in is passed on as that same buffer, not a copy. Anything
// past the end of the answer is kept as the tail. Head and trailer bytes
// are bounded, so a peer cannot grow them without end. Private to core/net.
class HttpAnswerParser {
public:
    struct Events {
        std::function<void(const HttpAnswerHead&)> head;
        std::function<void(QByteArray)> body;
    };

    // `bodyless`: the answer to a HEAD request, whose head describes a body
    // that is not sent. `maxHeadBytes`: the most the head (interim answers
    // included) and, apart, the trailers and chunk extensions may take.
    HttpAnswerParser(bool bodyless, qsizetype maxHeadBytes, Events events);
    HttpAnswerParser(const HttpAnswerParser&) = delete;
    HttpAnswerParser& operator=(const HttpAnswerParser&) = delete;

    void feed(QByteArray bytes);
    // The peer closed its side. Ends an answer whose body runs until the
    // close; true once the answer is complete.
    bool close();

    // Some byte of an answer came.
    bool started() const { return _started; }
    bool headDone() const { return _headDone; }
    // The answer's head, once headDone().
    const HttpAnswerHead& head() const { return _head; }
    bool complete() const { return _complete; }
    // Why the answer cannot be read, in words; empty while it can.
    const QString& error() const { return _error; }
    // The connection is in a known state for another exchange: an HTTP/1.1
    // answer that keeps it open, framed without the close, and nothing came
    // past its end.
    bool leavesConnectionReusable() const { return _complete && _keepAlive && _tail.isEmpty(); }
    // Bytes that came past the end of the answer.
    const QByteArray& tail() const { return _tail; }

private:
    static const llhttp_settings_t* settings();
    static int onMessageBegin(llhttp_t* parser);
    static int onStatus(llhttp_t* parser, const char* at, size_t length);
    static int onHeaderField(llhttp_t* parser, const char* at, size_t length);
    static int onHeaderValue(llhttp_t* parser, const char* at, size_t length);
    static int onHeaderValueComplete(llhttp_t* parser);
    static int onChunkExtension(llhttp_t* parser, const char* at, size_t length);
    static int onHeadersComplete(llhttp_t* parser);
    static int onBody(llhttp_t* parser, const char* at, size_t length);
    static int onMessageComplete(llhttp_t* parser);

    // Counts head, trailer or chunk-extension bytes; -1 past the bound.
    int countFraming(size_t length);
    int refuse(QString why);
    void commitField();

    llhttp_t _parser;
    bool _bodyless;
    qsizetype _maxHeadBytes;
    Events _events;
    QByteArray _input; // the piece being parsed, until its body is taken

    bool _started = false;
    bool _headDone = false;
    bool _complete = false;
    bool _keepAlive = false;
    bool _lengthOverridden = false; // a Content-Length beside chunked framing
    qsizetype _framingBytes = 0;
    HttpAnswerHead _head;
    QByteArray _field;
    QByteArray _value;
    QString _error;
    QByteArray _tail;
};

} // namespace orbvane
