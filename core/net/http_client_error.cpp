/*
 * Builds the request errors; the constructor that takes an answer sets HttpStatus itself and keeps
 * that answer.
 */
#include "core/net/http_client_error.h"

namespace orbvane {

HttpClientError::HttpClientError(Kind kind, const QString& message) : AppError(message), _kind(kind) {}

HttpClientError::HttpClientError(const QString& message, HttpClientResponse response)
    : AppError(message), _kind(Kind::HttpStatus), _response(std::move(response))
{
}

} // namespace orbvane
