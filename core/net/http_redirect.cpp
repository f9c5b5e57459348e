/*
 * Decides whether a redirect answer is followed and builds the request for the next hop.
 * isFollowedRedirect() looks only at policy, status and Location; redirectedRequest() then checks
 * the target itself and throws before anything is built if it is refused. Each hop is compared
 * with the one just before it.
 */
#include "core/net/http_redirect.h"

#include "core/net/http_client_error.h"

namespace orbvane {
namespace {

int effectivePort(const QUrl& url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           effectivePort(a) == effectivePort(b);
}

bool isHttpScheme(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// A 302 to a POST becomes a GET, a 302 to a PUT stays a PUT, and a HEAD stays a HEAD even after a
// 303.
bool becomesGet(const QByteArray& method, int status)
{
    if (method == "HEAD")
        return false;
    return status == 303 || ((status == 301 || status == 302) && method == "POST");
}

[[noreturn]] void refuse(const HttpClientRequest& hop, const QString& why)
{
    throw HttpClientError(
        HttpClientError::Kind::Redirect,
        QStringLiteral("%1: %2; check the server address").arg(describeRequest(hop.method, hop.url), why));
}

void checkAllowed(const HttpClientRequest& hop, const QUrl& target)
{
    const QString where = target.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    if (!target.isValid() || !isHttpScheme(target))
        refuse(hop, QStringLiteral("refused a redirect to %1, not an http or https address").arg(where));
    if (hop.redirects == HttpRedirectPolicy::SameOrigin && !sameOrigin(hop.url, target))
        refuse(hop, QStringLiteral("refused a redirect to another origin (%1)").arg(where));
    // Matters when the policy lets the origin change; under SameOrigin the differing scheme was
    // already refused above.
    if (hop.url.scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http"))
        refuse(hop, QStringLiteral("refused a redirect from https down to http (%1)").arg(where));
}

} // namespace

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isFollowedRedirect(const HttpClientRequest& hop, int status, const QByteArray& location)
{
    return hop.redirects != HttpRedirectPolicy::None && isRedirectStatus(status) && !location.isEmpty();
}

HttpClientRequest redirectedRequest(const HttpClientRequest& hop, int status, const QUrl& target)
{
    checkAllowed(hop, target);
    HttpClientRequest next = hop;
    next.url = target;
    if (becomesGet(hop.method, status)) {
        next.method = "GET";
        next.body = QByteArray();
        // These describe the body that was just dropped and would be wrong on a request without
        // one.
        next.headers.remove("Content-Type");
        next.headers.remove("Content-Length");
    }
    // Headers removed here are missing from every later hop built on this one, even if it leads
    // back to the first origin.
    if (!sameOrigin(hop.url, target)) {
        next.headers.remove("Authorization");
        next.headers.remove("Cookie");
    }
    return next;
}

QString describeRequest(const QByteArray& method, const QUrl& url)
{
    return QString::fromLatin1(method) + QLatin1Char(' ') +
           url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}

} // namespace orbvane
