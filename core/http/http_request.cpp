#include "core/http/http_request.h"

namespace orbvane {

QByteArray HttpRequest::originForm() const
{
    // An absolute-form target ("http://host/path") carries the path after
    // its authority.
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const auto authorityStart = target.indexOf("//") + 2;
        const auto pathStart = target.indexOf('/', authorityStart);
        return pathStart < 0 ? QByteArray("/") : target.mid(pathStart);
    }
    return target;
}

QByteArray HttpRequest::path() const
{
    auto form = originForm();
    const auto cut = form.indexOf('?');
    if (cut >= 0)
        form.truncate(cut);
    const auto fragment = form.indexOf('#');
    if (fragment >= 0)
        form.truncate(fragment);
    return form.isEmpty() ? QByteArray("/") : form;
}

QByteArray HttpRequest::rawQuery() const
{
    const auto form = originForm();
    const auto cut = form.indexOf('?');
    if (cut < 0)
        return {};
    auto query = form.mid(cut + 1);
    const auto fragment = query.indexOf('#');
    if (fragment >= 0)
        query.truncate(fragment);
    return query;
}

QString HttpRequest::queryValue(const QString& key) const
{
    const QUrlQuery query(QString::fromUtf8(rawQuery()));
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

bool HttpRequest::hasQueryValue(const QString& key) const
{
    return QUrlQuery(QString::fromUtf8(rawQuery())).hasQueryItem(key);
}

} // namespace orbvane
