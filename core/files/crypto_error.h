#pragma once

#include "core/util/app_error.h"

namespace orbvane {

// OpenSSL could not derive a key, draw random bytes or run the cipher.
class CryptoError : public AppError {
public:
    using AppError::AppError;
};

} // namespace orbvane
