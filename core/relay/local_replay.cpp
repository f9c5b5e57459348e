#include "core/relay/local_replay.h"

#include "core/util/app_error.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace orbvane {

namespace {

QNetworkRequest replayRequest(const QUrl& url, const HttpHeaders& headers)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto& [name, value] : headers.fields())
        request.setRawHeader(name, value);
    // Qt unpacks a compressed answer only when it asked for one itself.
    if (!headers.contains("Accept-Encoding"))
        request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

} // namespace

LocalReplay::LocalReplay(QNetworkAccessManager& manager, const QByteArray& method, const QUrl& url,
                         const HttpHeaders& headers, QIODevice* body)
    : _wake(this)
{
    _reply = manager.sendCustomRequest(replayRequest(url, headers), method, body);
    _reply->setReadBufferSize(kReadBufferBytes);
    connect(_reply, &QNetworkReply::metaDataChanged, this, [this] {
        _headSeen = true;
        _wake.wake();
    });
    connect(_reply, &QNetworkReply::readyRead, this, [this] { _wake.wake(); });
    connect(_reply, &QNetworkReply::finished, this, [this] {
        _finished = true;
        _wake.wake();
    });
}

LocalReplay::~LocalReplay()
{
    if (_reply) {
        _reply->disconnect(this);
        _reply->abort();
        _reply->deleteLater();
    }
}

void LocalReplay::abort()
{
    if (_reply)
        _reply->abort();
}

void LocalReplay::failIfBroken() const
{
    if (!_reply)
        throw AppError(QStringLiteral("запрос к локальному серверу прерван"));
    const QNetworkReply::NetworkError error = _reply->error();
    if (error == QNetworkReply::NoError)
        return;
    // Qt flags a 4xx or 5xx answer as an error too; that is still an answer
    // to pass on. Only a failed transport is an error.
    const bool answered = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    const bool transport = error < QNetworkReply::ContentAccessDenied || error == QNetworkReply::ContentReSendError ||
                           error == QNetworkReply::ProtocolFailure;
    if (!answered || transport)
        throw AppError(_reply->errorString());
}

QCoro::Task<LocalReplay::Head> LocalReplay::head()
{
    while (!_headSeen && !_finished)
        co_await _wake.wait();
    failIfBroken();
    Head head;
    head.status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (head.status == 0)
        throw AppError(_reply->errorString());
    for (const auto& [name, value] : _reply->rawHeaderPairs())
        head.headers.add(name, value);
    co_return head;
}

QCoro::Task<QByteArray> LocalReplay::read()
{
    while (true) {
        if (!_reply)
            throw AppError(QStringLiteral("запрос к локальному серверу прерван"));
        if (_reply->bytesAvailable() > 0)
            co_return _reply->read(kChunkBytes);
        if (_finished) {
            failIfBroken();
            co_return QByteArray();
        }
        co_await _wake.wait();
    }
}

} // namespace orbvane
