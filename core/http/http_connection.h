#pragma once

#include "core/http/http_limits.h"
#include "core/http/http_request.h"
#include "core/http/http_request_body.h"
#include "core/http/http_response.h"
#include "core/http/socket_read_low_water.h"
#include "core/http/wake_signal.h"
#include "core/http/write_budget.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include <llhttp.h>

class QSocketNotifier;
class QTcpSocket;

namespace orbvane {

class Executors;

using HttpHandler = std::function<QCoro::Task<void>(HttpRequest&, HttpResponse&)>;

// One client connection: parses requests with llhttp, serves them one after
// the other (pipelined requests wait in the socket), streams bodies both ways
// with bounded buffers. Deletes itself (deleteLater) once the socket is closed
// and no request is being served.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    // `budget` is shared with the server's other connections; a connection
    // still serving when its server goes keeps it.
    HttpConnection(QTcpSocket* socket, HttpHandler handler, HttpLimits limits, std::shared_ptr<WriteBudget> budget,
                   QObject* parent = nullptr);
    ~HttpConnection() override;

    // Drops the connection at once; a request being served sees
    // HttpConnectionClosed at its next read or write.
    void abort();
    bool isClosed() const { return _closed; }
    // Whether the connection waits for a head that has begun, or for its
    // first one: what a client that is slow on purpose looks like. Since
    // when, for the oldest to go first.
    bool awaitsLateHead() const;
    std::chrono::steady_clock::time_point headWaitSince() const { return _headWaitSince; }

    // Used by HttpRequestBody and HttpResponse.
    QCoro::Task<QByteArray> readBodyChunk();
    QCoro::Task<void> send(QByteArray bytes);
    // Waits until the connection may queue more answer bytes; how many.
    QCoro::Task<qint64> writeRoom();
    bool mustCloseAfterResponse() const;
    // Whether answer bytes can go from a file straight to the socket: a
    // plain TCP socket of the system, not TLS.
    bool canSendFile() const;
    // Sends LENGTH bytes of the open file FD from OFFSET with sendfile(2),
    // after whatever the socket still holds, with no copy in this process;
    // each step runs on the I/O pool of EXECUTORS (the file may have to come
    // from the disk) and keeps sending while the client takes the bytes; the
    // loop watches the socket only for a client slower than that. Throws
    // HttpConnectionClosed when the client goes (or the send fails),
    // FileIoError when the file ends first.
    QCoro::Task<void> sendFile(int fd, qint64 offset, qint64 length, Executors& executors);

    static constexpr qint64 kBodyBufferLimit = 1024 * 1024;
    // As much as Qt buffers: a read then takes Qt's buffer whole.
    static constexpr qint64 kReadChunk = 1024 * 1024;
    // While a body of known length streams in: the bytes that must wait in
    // the kernel before the loop reads.
    static constexpr qint64 kBodyLowWater = kReadChunk / 2;

signals:
    // The socket is gone (the client left, or the connection was dropped),
    // even while a request is still being served.
    void socketClosed();
    // The connection is done: closed, and no request is being served.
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
    void onHeadTimeout();
    void startHeadDeadline();
    void tuneReadLowWater();
    qint64 roomNow() const;
    bool mayQueue(qint64 bytes) const;
    void releaseUnsent(qint64 bytes);
    void queue(const QByteArray& bytes);
    QCoro::Task<void> awaitWritable();

    QTcpSocket* _socket;
    HttpHandler _handler;
    HttpLimits _limits;
    std::shared_ptr<WriteBudget> _budget;
    qint64 _unsent = 0; // handed to the socket, not yet to the kernel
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
    SocketReadLowWater _readLowWater{*_socket};
    WakeSignal _readWake;
    WakeSignal _writeWake;
    QTimer _idle;
    QTimer _headDeadline;
    // Watches the socket for room while a file goes out with sendfile.
    std::unique_ptr<QSocketNotifier> _sendFileRoom;
    // Tells a send on the pool that the connection is gone.
    std::shared_ptr<std::atomic_bool> _sendFileStop = std::make_shared<std::atomic_bool>(false);
    bool _headBegun = false; // bytes of the awaited head have come
    bool _servedAny = false;
    std::chrono::steady_clock::time_point _headWaitSince;
};

} // namespace orbvane
