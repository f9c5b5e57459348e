#pragma once

#include "core/http/http_headers.h"
#include "core/http/wake_signal.h"
#include "core/net/http_client_error.h"
#include "core/net/http_client_request.h"
#include "core/net/http_client_response.h"

#include <QCoroTask>
#include <QObject>
#include <QSslSocket>
#include <QTimer>

#include <memory>
#include <optional>

class QIODevice;

namespace orbvane {

// One exchange of HttpClient::send() with a large request body, spoken
// straight over its own socket (HTTP/1.1, TLS checked as the network access
// manager checks it: the system's authorities and the host name). The
// manager hands an upload to its worker thread in small slices, one thread
// hop each; here the body goes out in large blocks as the socket drains,
// on the event loop. The connection carries this one exchange and is then
// closed. The answer is kept in memory; redirects are the caller's to
// follow. Owns the idle timeout, cancellation and upload progress. Private
// to core/net.
class HttpDirectTransfer : public QObject {
public:
    // `body` is the request's body, opened; `shutdown` is destroyed with the
    // client, which cancels the exchange.
    HttpDirectTransfer(HttpClientRequest request, std::unique_ptr<QIODevice> body, QObject& shutdown);
    ~HttpDirectTransfer() override;

    // The answer, whatever its status; throws HttpClientError for anything
    // that is not an answer.
    QCoro::Task<HttpClientResponse> run();

    static constexpr qint64 kBlockBytes = 1024 * 1024;
    // Body bytes queued on the socket beyond what the kernel took.
    static constexpr qint64 kWriteAheadBytes = 4 * 1024 * 1024;
    // A longer answer head is refused as malformed.
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;

private:
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class Chunk { Size, Data, DataEnd, Trailers };

    void connectSignals();
    void open();
    void sendHead();
    void pump();
    void onBytesWritten(qint64 bytes);
    void onReadyRead();
    void onSocketError(QAbstractSocket::SocketError error);
    // Consumes what arrived; false while more is needed.
    bool parseHead();
    void chooseFraming();
    void parseBody();
    // True once the last chunk and the trailers are in.
    bool parseChunks();
    void keep(const QByteArray& bytes);
    void finish();
    void fail(HttpClientError::Kind kind, const QString& why);
    void failWith(HttpClientError error);
    void malformed(const QString& what);
    QString describe() const;

    HttpClientRequest _request;
    std::unique_ptr<QIODevice> _body;
    QSslSocket _socket;
    QTimer _idle;
    WakeSignal _wake{this};

    qint64 _bodySize = 0;
    qint64 _bodyQueued = 0;
    qint64 _headBytes = 0;
    qint64 _written = 0; // request bytes the socket has sent, head included
    qint64 _reported = -1;

    QByteArray _in;
    bool _headParsed = false;
    int _status = 0;
    QByteArray _reason;
    HttpHeaders _headers;
    Framing _framing = Framing::None;
    qint64 _length = -1; // announced Content-Length, or -1
    Chunk _chunk = Chunk::Size;
    qint64 _chunkLeft = 0;
    bool _final = true;
    QByteArray _answerBody;
    qint64 _received = 0;

    bool _done = false;
    std::optional<HttpClientError> _failure;
};

} // namespace orbvane
