#include "core/net/http_client.h"

#include "core/net/http_connection_pool.h"
#include "core/net/http_direct_transfer.h"
#include "core/net/http_exchange.h"
#include "core/net/http_redirect.h"
#include "core/net/http_transfer.h"
#include "core/util/late_delete.h"
#include "core/util/log_categories.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QScopeGuard>

namespace orbvane {
namespace {

// The direct path sends a body from a device only: one held in memory is
// read from a buffer of its own.
std::unique_ptr<QIODevice> directBody(const HttpClientRequest& request, std::unique_ptr<QIODevice> body)
{
    const auto* bytes = std::get_if<QByteArray>(&request.body);
    if (body || !bytes || bytes->isEmpty())
        return body;
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(*bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

using Kind = HttpClientError::Kind;

void checkUrl(const HttpClientRequest& request)
{
    const QString scheme = request.url.scheme();
    if (request.url.isValid() && !request.url.host().isEmpty() &&
        (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        return;
    throw HttpClientError(Kind::InvalidUrl, QStringLiteral("%1: not an http or https address; check the server address")
                                                .arg(describeRequest(request.method, request.url)));
}

void checkNotCancelled(const HttpClientRequest& request)
{
    if (request.cancel.stop_requested())
        throw HttpClientError(Kind::Cancelled,
                              QStringLiteral("%1: cancelled").arg(describeRequest(request.method, request.url)));
}

std::unique_ptr<QSaveFile> openResponseFile(const HttpClientRequest& request)
{
    if (request.responseFile.isEmpty() || request.bodySink)
        return {};
    auto file = std::make_unique<QSaveFile>(request.responseFile);
    if (!file->open(QIODevice::WriteOnly))
        throw HttpClientError(
            Kind::FileIo,
            QStringLiteral("%1: cannot write %2: %3; check the free space and the folder's permissions")
                .arg(describeRequest(request.method, request.url), request.responseFile, file->errorString()));
    return file;
}

void commit(QSaveFile& file, const HttpClientRequest& request)
{
    if (!file.commit())
        throw HttpClientError(
            Kind::FileIo,
            QStringLiteral("%1: cannot write %2: %3; check the free space and the folder's permissions")
                .arg(describeRequest(request.method, request.url), request.responseFile, file.errorString()));
}

HttpClientError statusError(const HttpClientRequest& request, HttpClientResponse response)
{
    const QString message = QStringLiteral("%1: the server answered %2 %3")
                                .arg(describeRequest(request.method, response.url))
                                .arg(response.status)
                                .arg(QString::fromLatin1(response.reason));
    return {message, std::move(response)};
}

} // namespace

HttpClient::HttpClient()
    : _manager(std::make_unique<QNetworkAccessManager>()), _pool(std::make_unique<HttpConnectionPool>()),
      _shutdown(std::make_unique<QObject>())
{
}

HttpClient::~HttpClient()
{
    // Each running send() throws Cancelled once it resumes, without
    // touching this client again (it may resume much later, when a body
    // sink lets go of its last piece).
    _state->ended = true;
    const auto running = _manager->findChildren<QNetworkReply*>();
    for (QNetworkReply* reply : running)
        reply->abort();
    _shutdown.reset();
    // A request's coroutine resumes from inside the manager's own handling
    // of its reply (a time-out aborts it): a client ended right there must
    // not free the manager under that call. It goes once the loop is back,
    // or, where no loop runs again, before the application does, so that
    // its HTTP thread is joined while Qt is still whole.
    deleteLaterBeforeExit(_manager.release());
}

void HttpClient::setDirectBodyThreshold(qint64 bytes)
{
    _directFrom = bytes;
}

void HttpClient::setDirectAnswers(bool on)
{
    _directAnswers = on;
}

QCoro::Task<HttpClientResponse> HttpClient::send(HttpClientRequest request)
{
    checkUrl(request);
    checkNotCancelled(request);
    const std::shared_ptr<State> state = _state;
    ++state->inFlight;
    const auto answered = qScopeGuard([state] { --state->inFlight; });
    // After each wait: the client may have ended meanwhile.
    const auto checkClient = [state](const HttpClientRequest& sent) {
        if (state->ended)
            throw HttpClientError(Kind::Cancelled,
                                  QStringLiteral("%1: cancelled").arg(describeRequest(sent.method, sent.url)));
    };
    const std::unique_ptr<QSaveFile> sink = openResponseFile(request);
    HttpClientRequest hop = std::move(request);
    for (int redirects = 0;; ++redirects) {
        checkNotCancelled(hop);
        std::unique_ptr<QIODevice> body = openRequestBody(hop);
        // An answer streamed into a response file goes through the manager.
        const bool largeBody = body && body->size() >= _directFrom;
        const bool largeAnswer =
            hop.bodySink && (hop.directAnswer || ((_directAnswers || hop.timeoutOnlyConnecting) && !body &&
                                                  std::get<QByteArray>(hop.body).isEmpty()));
        const bool direct = !sink && (largeBody || largeAnswer);
        HttpClientResponse response;
        if (direct) {
            // A kept connection the server has closed meanwhile costs one
            // more attempt on a new connection, the body made afresh.
            for (bool reuse = true;; reuse = false) {
                HttpDirectTransfer transfer(hop, directBody(hop, std::move(body)), *_shutdown, *_pool, reuse);
                try {
                    auto running = transfer.run();
                    response = co_await running;
                    checkClient(hop);
                    break;
                } catch (const HttpClientError&) {
                    if (state->ended || !transfer.droppedBeforeAnswer())
                        throw;
                }
                qCDebug(lcNet, "%s: a kept connection was closed, sending again on a new one",
                        qPrintable(describeRequest(hop.method, hop.url)));
                body = openRequestBody(hop);
            }
        } else {
            HttpTransfer transfer(*_manager, hop, sink.get(), std::move(body));
            auto running = transfer.run();
            response = co_await running;
            checkClient(hop);
        }
        qCDebug(lcNet, "%s: %d", qPrintable(describeRequest(hop.method, hop.url)), response.status);
        const QByteArray location = response.headers.value("Location");
        if (isFollowedRedirect(hop, response.status, location)) {
            if (redirects == hop.maxRedirects)
                throw HttpClientError(Kind::Redirect,
                                      QStringLiteral("%1: more than %2 redirects; check the server address")
                                          .arg(describeRequest(hop.method, hop.url))
                                          .arg(hop.maxRedirects));
            hop = redirectedRequest(hop, response.status, response.url.resolved(QUrl::fromEncoded(location)));
            continue;
        }
        if (!response.isSuccess()) {
            if (hop.throwOnHttpError)
                throw statusError(hop, std::move(response));
            co_return response;
        }
        if (sink)
            commit(*sink, hop);
        co_return response;
    }
}

} // namespace orbvane
