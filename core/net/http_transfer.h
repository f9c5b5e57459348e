#pragma once

#include "core/http/wake_signal.h"
#include "core/net/http_client_error.h"
#include "core/net/http_client_request.h"
#include "core/net/http_client_response.h"
#include "core/net/http_sink_feed.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

namespace orbvane {

// One exchange of HttpClient::send(): sends one request over the manager and
// collects its answer, without following redirects. Owns the idle timeout,
// cancellation and the streaming of the body in both directions. Private to
// core/net.
class HttpTransfer : public QObject {
public:
    // A 2xx body goes to the request's body sink, else to `sink` when one is
    // given; anything else to memory. `body` is the request's file or device
    // body, opened (see openRequestBody).
    HttpTransfer(QNetworkAccessManager& manager, HttpClientRequest request, QIODevice* sink,
                 std::unique_ptr<QIODevice> body);
    ~HttpTransfer() override;

    // The answer, whatever its status; throws HttpClientError for anything
    // that is not an answer.
    QCoro::Task<HttpClientResponse> run();

    static constexpr qint64 kReadChunk = 256 * 1024;
    // Held back from the socket while the sink catches up.
    static constexpr qint64 kReadBufferBytes = 1024 * 1024;

private:
    QNetworkReply* start();
    void watch(QNetworkReply* reply);
    // Hands the body to the request's sink piece by piece, reading the next
    // only once the sink is done with the last; returns once the reply has
    // finished (or is gone).
    QCoro::Task<void> pullBody();
    void onHead();
    void drain();
    void keep(const QByteArray& chunk);
    void fail(HttpClientError::Kind kind, const QString& why);
    HttpClientResponse answer() const;
    // True when a Content-Length was announced and fewer bytes arrived.
    bool cutShort() const;
    QString describe() const;

    QNetworkAccessManager& _manager;
    HttpClientRequest _request;
    QIODevice* _sink;
    std::unique_ptr<QIODevice> _bodyDevice;
    QPointer<QNetworkReply> _reply;
    QTimer _idle;
    bool _headSeen = false;
    bool _toSink = false;
    bool _toBodySink = false;
    HttpSinkFeed _sinkFeed;
    WakeSignal _wake{this};
    bool _final = true;
    QByteArray _body;
    qint64 _received = 0; // body bytes of the final answer
    std::optional<HttpClientError> _failure;
};

} // namespace orbvane
