#pragma once

#include "core/util/app_error.h"

namespace orbvane {

// The peer went away (or the server dropped it) while a request was being
// served; nothing more can be sent.
class HttpConnectionClosed : public AppError {
public:
    HttpConnectionClosed() : AppError("connection closed") {}
};

// The request body could not be read as HTTP (a broken chunk, a body that
// ended early).
class HttpBadRequest : public AppError {
public:
    using AppError::AppError;
};

} // namespace orbvane
