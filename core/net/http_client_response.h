#pragma once

#include "core/http/http_headers.h"

#include <QByteArray>
#include <QUrl>

namespace orbvane {

// The answer HttpClient::send() returns: the final one, after redirects.
struct HttpClientResponse {
    int status = 0;
    QByteArray reason; // the reason phrase as sent
    HttpHeaders headers;
    // Empty when the body went to the request's responseFile.
    QByteArray body;
    // Where the answer came from (differs from the request's url after a
    // redirect).
    QUrl url;

    bool isSuccess() const { return status >= 200 && status < 300; }
};

} // namespace orbvane
