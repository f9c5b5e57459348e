#pragma once

#include "core/util/app_error.h"

#include <QString>

namespace orbvane {

// Input text of a known format (a share link, a configuration file, a stored
// JSON value) that cannot be read. The message is shown to the user as is.
class FormatError : public AppError {
public:
    explicit FormatError(const QString& message);
};

} // namespace orbvane
