#pragma once

#include "core/http/http_headers.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QUrlQuery>

namespace orbvane {

class HttpRequestBody;

// One parsed request head; the body is read through body() while the
// request is being served.
class HttpRequest {
public:
    QByteArray method; // as sent, e.g. "PROPFIND"
    QByteArray target; // the request target as sent
    int versionMajor = 1;
    int versionMinor = 1;
    HttpHeaders headers;
    QHostAddress peerAddress;

    // The path part of the target (still percent-encoded), "/" when empty.
    QByteArray path() const;
    // The query part of the target, without "?".
    QByteArray rawQuery() const;
    // A decoded query parameter, or an empty text.
    QString queryValue(const QString& key) const;
    bool hasQueryValue(const QString& key) const;

    bool isHead() const { return method == "HEAD"; }
    HttpRequestBody& body() const { return *_body; }
    void setBody(HttpRequestBody* body) { _body = body; }

private:
    QByteArray originForm() const;
    HttpRequestBody* _body = nullptr;
};

} // namespace orbvane
