#pragma once

#include "core/util/app_error.h"

namespace orbvane {

// A local file or folder could not be opened, read or written.
class FileIoError : public AppError {
public:
    using AppError::AppError;
};

} // namespace orbvane
