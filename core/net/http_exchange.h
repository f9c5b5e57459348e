#pragma once

#include "core/http/http_headers.h"
#include "core/net/http_client_error.h"
#include "core/net/http_client_request.h"

#include <QIODevice>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

namespace orbvane {

// What both ways of sending one exchange (over the network access manager,
// or straight over a socket) share, so that a request reads and fails the
// same whichever carries it. Private to core/net.

// The request's headers with a name given twice sent once, its values
// joined by ", ".
HttpHeaders joinedHeaders(const HttpHeaders& given);

// The request's file or device body opened for reading; null for a body
// held in memory. Throws HttpClientError (Kind::FileIo) when it cannot be
// opened.
std::unique_ptr<QIODevice> openRequestBody(const HttpClientRequest& request);

// A transport failure of `request` (see describeRequest) to `url`;
// `detail` is the transport's own words, used where they say more.
HttpClientError transportFailure(HttpClientError::Kind kind, const QString& request, const QUrl& url,
                                 const QString& detail);

// Why a request with this timeout failed with Kind::Timeout.
QString idleTimeoutText(std::chrono::milliseconds timeout);

// Why a body held in memory failed with Kind::BodyTooLarge.
QString bodyTooLargeText(qint64 maxBodyBytes);

} // namespace orbvane
