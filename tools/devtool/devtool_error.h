#pragma once

#include "core/util/app_error.h"

namespace orbvane::devtool {

// A subcommand that cannot do what it was asked: printed to stderr, exit
// code 1.
class DevtoolError : public AppError {
public:
    using AppError::AppError;
};

} // namespace orbvane::devtool
