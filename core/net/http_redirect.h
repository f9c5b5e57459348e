#pragma once

#include "core/net/http_client_request.h"

#include <QUrl>

namespace orbvane {

// 301, 302, 303, 307 and 308: the answers that send a request elsewhere.
bool isRedirectStatus(int status);

// True when send() follows an answer `status` with this Location to `hop`
// under its policy (it may still refuse the target).
bool isFollowedRedirect(const HttpClientRequest& hop, int status, const QByteArray& location);

// The request to send after `hop` was answered `status` with a Location
// resolving to `target`: 303 (and 301 or 302 to a POST) turns it into a body-
// less GET as browsers and curl do, 307 and 308 send it again as it was;
// credentials and cookies stay behind when the origin changes. Throws
// HttpClientError (Kind::Redirect) when hop.redirects refuses the target.
HttpClientRequest redirectedRequest(const HttpClientRequest& hop, int status, const QUrl& target);

// "GET http://host/path" without user info or query, for messages and logs
// (both may carry secrets).
QString describeRequest(const QByteArray& method, const QUrl& url);

} // namespace orbvane
