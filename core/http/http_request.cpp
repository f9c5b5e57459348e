/*
 * Splits a request target into path and query on demand: path() and rawQuery() both start from
 * originForm(), so they agree on what was cut away, and the stored target stays as it was sent.
 */
#include "core/http/http_request.h"

namespace orbvane {

QByteArray HttpRequest::originForm() const
{
    // A fragment belongs to the client alone; a "?" after its "#" starts no
    // query.
    const auto fragment = target.indexOf('#');
    const QByteArray sent = fragment < 0 ? target : target.left(fragment);
    // An absolute-form target ("http://host/path") carries the path after
    // its authority.
    if (sent.startsWith("http://") || sent.startsWith("https://")) {
        const auto authorityStart = sent.indexOf("//") + 2;
        const auto pathStart = sent.indexOf('/', authorityStart);
        return pathStart < 0 ? QByteArray("/") : sent.mid(pathStart);
    }
    return sent;
}

QByteArray HttpRequest::path() const
{
    auto form = originForm();
    const auto cut = form.indexOf('?');
    if (cut >= 0)
        form.truncate(cut);
    return form.isEmpty() ? QByteArray("/") : form;
}

QByteArray HttpRequest::rawQuery() const
{
    const auto form = originForm();
    const auto cut = form.indexOf('?');
    if (cut < 0)
        return {};
    return form.mid(cut + 1);
}

QString HttpRequest::queryValue(const QString& key) const
{
    const QUrlQuery query(QString::fromUtf8(rawQuery()));
    // Percent-encoding is decoded but a "+" stays a plus; of a repeated key the first value
    // counts.
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

bool HttpRequest::hasQueryValue(const QString& key) const
{
    return QUrlQuery(QString::fromUtf8(rawQuery())).hasQueryItem(key);
}

} // namespace orbvane
