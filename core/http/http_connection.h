#pragma once

#include "core/http/http_request.h"
#include "core/http/http_request_body.h"
#include "core/http/http_response.h"
#include "core/http/wake_signal.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

#include <llhttp.h>

class QTcpSocket;

namespace orbvane {

using HttpHandler = std::function<QCoro::Task<void>(HttpRequest&, HttpResponse&)>;

// Limits of one connection.
struct HttpLimits {
    int maxHeaderBytes = 64 * 1024; // request line and all header fields together
    int maxHeaderCount = 100;
    int idleTimeoutMs = 120 * 1000; // no progress while waiting for the peer
};

// One client connection: parses requests with llhttp, serves them one after
// the other (pipelined requests wait in the socket), streams bodies both ways
// with bounded buffers. Deletes itself (deleteLater) once the socket is closed
// and no request is being served.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    HttpConnection(QTcpSocket* socket, HttpHandler handler, HttpLimits limits, QObject* parent = nullptr);
    ~HttpConnection() override;

    // Drops the connection at once; a request being served sees
    // HttpConnectionClosed at its next read or write.
    void abort();
    bool isClosed() const { return _closed; }

    // Used by HttpRequestBody and HttpResponse.
    QCoro::Task<QByteArray> readBodyChunk();
    QCoro::Task<void> send(QByteArray bytes);
    bool mustCloseAfterResponse() const;

    static constexpr qint64 kBodyBufferLimit = 1024 * 1024;
    static constexpr qint64 kReadChunk = 512 * 1024;
    static constexpr qint64 kWriteHighWater = 4 * 1024 * 1024;
    static constexpr qint64 kWriteLowWater = 1024 * 1024;

signals:
    void closed();

private:
    enum class State { ReadingHead, Serving, Draining };

    static int onMessageBegin(llhttp_t* parser);
    static int onUrl(llhttp_t* parser, const char* at, size_t length);
    static int onHeaderField(llhttp_t* parser, const char* at, size_t length);
    static int onHeaderValue(llhttp_t* parser, const char* at, size_t length);
    static int onHeadersComplete(llhttp_t* parser);
    static int onBody(llhttp_t* parser, const char* at, size_t length);
    static int onMessageComplete(llhttp_t* parser);
    static const llhttp_settings_t* settings();

    int countHeaderBytes(size_t length);
    void pump();
    bool parseInput();
    bool takeMethodToken();
    void startRequest();
    QCoro::Task<void> serve();
    void requestFinished();
    void nextRequest();
    void failRequestHead(int status, const QByteArray& reason);
    void closeGracefully();
    void markClosed();
    void maybeFinish();
    void onIdleTimeout();

    QTcpSocket* _socket;
    HttpHandler _handler;
    HttpLimits _limits;
    llhttp_t _parser;
    State _state = State::ReadingHead;
    QByteArray _input; // read from the socket, not yet parsed

    // The head being parsed.
    bool _methodPending = true; // its method token not looked at yet
    bool _inputEndsInMethod = false;
    QByteArray _method;
    QByteArray _url;
    QByteArray _field;
    QByteArray _value;
    bool _inValue = false;
    int _headerBytes = 0;
    int _limitStatus = 0;
    bool _headComplete = false;
    std::unique_ptr<HttpRequest> _pendingRequest;

    // The request being served.
    std::unique_ptr<HttpRequest> _request;
    std::unique_ptr<HttpRequestBody> _requestBody;
    std::unique_ptr<HttpResponse> _response;
    QByteArray _body;
    bool _messageComplete = false;
    bool _bodyFailed = false;
    bool _expectContinue = false;
    bool _continueSent = false;
    bool _keepAlive = true;
    bool _serving = false;

    bool _pumping = false;
    bool _pumpAgain = false;
    bool _closed = false;
    bool _finished = false;
    WakeSignal _readWake;
    WakeSignal _writeWake;
    QTimer _idle;
};

} // namespace orbvane
