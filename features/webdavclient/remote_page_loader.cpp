#include "features/webdavclient/remote_page_loader.h"

#include "core/net/http_answer_stream.h"
#include "core/net/http_client.h"
#include "core/webdav/webdav_exception.h"
#include "features/viewers/mht_reader.h"
#include "l10n/app_localizations.h"

namespace orbvane {
namespace {

struct CappedBody {
    QByteArray bytes;
    bool cut = false;
};

HttpClientRequest getOf(const QString& address, const QMap<QString, QString>& headers)
{
    HttpClientRequest request{.method = "GET", .url = QUrl(address)};
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.headers.set(it.key().toUtf8(), it.value().toUtf8());
    request.directAnswer = true;
    return request;
}

// Reads up to CAP bytes of the body; one byte more tells that it goes on,
// and the transfer stops there (the stream's end aborts it).
QCoro::Task<CappedBody> readCapped(HttpAnswerStream& answer, qint64 cap)
{
    CappedBody body;
    for (;;) {
        auto reading = answer.read();
        const QByteArray piece = co_await reading;
        if (piece.isEmpty())
            break;
        body.bytes += piece;
        if (body.bytes.size() > cap) {
            body.bytes.truncate(cap);
            body.cut = true;
            answer.abort();
            break;
        }
    }
    co_return body;
}

} // namespace

QCoro::Task<RemoteText> loadRemoteText(HttpClient& client, QString address, QMap<QString, QString> headers,
                                       AppLocalizations texts)
{
    RemoteText out;
    try {
        HttpAnswerStream answer(client, getOf(address, headers));
        auto heading = answer.head();
        const HttpClientResponse head = co_await heading;
        if (!head.isSuccess()) {
            answer.abort();
            out.error = texts.wgTextHttpError(head.status);
            out.text = *out.error;
            co_return out;
        }
        auto reading = readCapped(answer, kRemoteTextCap);
        const CappedBody body = co_await reading;
        out.bytes = body.bytes.size();
        out.cut = body.cut;
        out.text = QString::fromUtf8(body.bytes);
        if (body.cut)
            out.text += QStringLiteral("\n\n") + texts.wgTextFirstMegabyte();
    } catch (const std::exception& error) {
        out = RemoteText{};
        out.error = texts.wgTextLoadFailed(QString::fromUtf8(error.what()));
        out.text = *out.error;
    }
    co_return out;
}

QCoro::Task<RemoteHtml> loadRemoteHtmlDoc(HttpClient& client, QString address, QMap<QString, QString> headers,
                                          QString name)
{
    HttpAnswerStream answer(client, getOf(address, headers));
    auto heading = answer.head();
    const HttpClientResponse head = co_await heading;
    if (!head.isSuccess()) {
        answer.abort();
        throw WebDavException(QStringLiteral("HTTP %1").arg(head.status), head.status);
    }
    auto reading = readCapped(answer, kRemoteHtmlCap);
    const CappedBody body = co_await reading;
    RemoteHtml out;
    out.bytes = body.bytes.size();
    const QString lower = name.toLower();
    out.mht = lower.endsWith(QLatin1String(".mht")) || lower.endsWith(QLatin1String(".mhtml"));
    const QString text = QString::fromUtf8(body.bytes);
    if (out.mht) {
        HtmlDocSource page = readMhtArchive(text);
        out.html = std::move(page.html);
        out.pictures = std::move(page.pictures);
    } else {
        out.html = text;
    }
    co_return out;
}

} // namespace orbvane
