#pragma once

#include <stdexcept>

namespace orbvane {

// The peer went away (or the server dropped it) while a request was being
// served; nothing more can be sent.
class HttpConnectionClosed : public std::runtime_error {
public:
    HttpConnectionClosed() : std::runtime_error("connection closed") {}
};

// The request body could not be read as HTTP (a broken chunk, a body that
// ended early).
class HttpBadRequest : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace orbvane
