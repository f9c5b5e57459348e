#pragma once

#include "core/http/socket_read_low_water.h"
#include "core/http/wake_signal.h"
#include "core/net/http_answer_parser.h"
#include "core/net/http_client_error.h"
#include "core/net/http_client_request.h"
#include "core/net/http_client_response.h"
#include "core/net/http_connection_pool.h"
#include "core/net/http_sink_feed.h"

#include <QCoroTask>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>

class QIODevice;

namespace orbvane {

// One exchange of HttpClient::send() with a large body either way, spoken
// straight over its own socket (HTTP/1.1, TLS checked as the network access
// manager checks it: the system's authorities and the host name). The
// manager hands a body to and from its worker thread in small slices, one
// thread hop each; here the request body goes out in large blocks as the
// socket drains, and a 2xx answer's body goes to the request's body sink in
// large pieces as it arrives, all on the event loop. The connection comes
// from the client's pool when one is idle there, and goes back to it when
// the exchange leaves it fit for another. Any other answer is kept in
// memory; redirects are the caller's to follow. Owns the idle timeout,
// cancellation and progress. Private to core/net.
class HttpDirectTransfer : public QObject {
public:
    // `body` is the request's body, opened, or null for none; `shutdown` is
    // destroyed with the client, which cancels the exchange. `reuse`: whether
    // an idle connection of `pool` may carry it.
    HttpDirectTransfer(HttpClientRequest request, std::unique_ptr<QIODevice> body, QObject& shutdown,
                       HttpConnectionPool& pool, bool reuse);
    ~HttpDirectTransfer() override;

    // The answer, whatever its status; throws HttpClientError for anything
    // that is not an answer.
    QCoro::Task<HttpClientResponse> run();
    // After run() failed: it failed on an idle connection taken from the
    // pool before any byte of an answer came, as when the server closed that
    // connection meanwhile. The request is then sent again on a new one.
    bool droppedBeforeAnswer() const { return _droppedBeforeAnswer; }

    static constexpr qint64 kBlockBytes = 1024 * 1024;
    // Body bytes queued on the socket beyond what the kernel took.
    static constexpr qint64 kWriteAheadBytes = 4 * 1024 * 1024;
    // A longer answer head (or trailers) is refused as malformed.
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;
    // Answer bytes read off the socket ahead of a busy body sink; beyond
    // them the socket's own buffer fills and then the peer waits.
    static constexpr qint64 kSinkAheadBytes = 1024 * 1024;
    static constexpr qint64 kReadBufferBytes = 1024 * 1024;
    // Small reads are handed to the sink together, up to this size.
    static constexpr qint64 kSinkPieceBytes = 256 * 1024;
    // While a long body of known length comes over a plain socket: the
    // bytes that must wait in the kernel before the loop reads.
    static constexpr qint64 kBodyLowWater = 512 * 1024;

private:
    void connectSignals(bool connecting);
    void open();
    // Restarts the idle timeout, or stops it for good once connected when
    // only connecting is timed.
    void rearmIdle();
    // Whether the connection can carry another exchange once this one ends.
    bool reusable() const;
    void sendHead();
    void pump();
    void onBytesWritten(qint64 bytes);
    // Takes in what the socket holds unless the sink is far enough behind.
    void pull();
    void tuneReadLowWater();
    void onSocketError(QAbstractSocket::SocketError error);
    // Once all the peer sent before closing is taken: the end of an answer
    // read until the close, else a failure.
    void settleClose();
    // Hands the body to the sink piece by piece, each once the sink is done
    // with the last; returns when the exchange is over.
    QCoro::Task<void> feedSink();
    QByteArray takePiece();
    HttpClientResponse answer() const;
    void onHead(const HttpAnswerHead& head);
    void keep(QByteArray bytes);
    void finish();
    void fail(HttpClientError::Kind kind, const QString& why);
    void failWith(HttpClientError error);
    void malformed(const QString& what);
    QString describe() const;

    HttpClientRequest _request;
    std::unique_ptr<QIODevice> _body;
    HttpConnectionPool& _pool;
    // A QSslSocket for "https"; a plain socket else, whose reads hand over
    // its buffer as it is.
    std::unique_ptr<QTcpSocket> _socket;
    bool _reused = false;
    // The connection is made (and TLS set up): a request timed only while
    // connecting is no longer timed.
    bool _connected = false;
    bool _droppedBeforeAnswer = false;
    bool _poolGone = false;
    QTimer _idle;
    WakeSignal _wake{this};
    // Of _socket, made with it.
    std::optional<SocketReadLowWater> _readLowWater;

    qint64 _bodySize = 0;
    qint64 _bodyQueued = 0;
    qint64 _headBytes = 0;
    qint64 _written = 0; // request bytes the socket has sent, head included
    qint64 _reported = -1;

    HttpAnswerParser _parser;
    bool _final = true;
    QByteArray _answerBody;
    qint64 _received = 0;
    bool _peerClosed = false;

    bool _toSink = false;            // a 2xx answer with the request's body sink
    std::deque<QByteArray> _pending; // answer bytes the sink has yet to take
    qint64 _pendingBytes = 0;
    HttpSinkFeed _sinkFeed;

    bool _done = false;
    std::optional<HttpClientError> _failure;
};

} // namespace orbvane
