#pragma once

#include "core/net/http_client_response.h"
#include "core/util/app_error.h"

namespace orbvane {

// Every way HttpClient::send() can fail. The message names the request and
// says what to try; kind() is for code that reacts (retry on Timeout, ask for
// a login on HttpStatus 401, stay quiet on Cancelled).
class HttpClientError : public AppError {
public:
    enum class Kind {
        InvalidUrl,        // not an http or https address
        HostNotFound,      // the name did not resolve
        ConnectionRefused, // nothing listens there
        ConnectionClosed,  // the peer closed or reset the connection mid-exchange
        Tls,               // the secure connection could not be set up
        Network,           // any other transport or protocol failure
        Timeout,           // nothing moved for the request's timeout
        Cancelled,         // the caller stopped it, or the client was destroyed
        Redirect,          // a redirect the policy refuses, or too many of them
        HttpStatus,        // a non-2xx answer the caller asked to throw
        BodyTooLarge,      // an in-memory body above the request's maxBodyBytes
        FileIo,            // the local body or response file could not be read or written
    };

    HttpClientError(Kind kind, const QString& message);
    // Kind::HttpStatus, with the answer that caused it.
    HttpClientError(const QString& message, HttpClientResponse response);

    Kind kind() const { return _kind; }
    // The answer's status and body for Kind::HttpStatus; 0 and empty otherwise.
    int status() const { return _response.status; }
    const HttpClientResponse& response() const { return _response; }

private:
    Kind _kind;
    HttpClientResponse _response;
};

} // namespace orbvane
