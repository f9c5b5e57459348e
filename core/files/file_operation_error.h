#pragma once

#include "core/util/app_error.h"

namespace orbvane {

// A copy, move or folder operation of the file manager failed on the disk.
class FileOperationError : public AppError {
public:
    using AppError::AppError;
};

} // namespace orbvane
