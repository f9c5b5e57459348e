/*
 * Hands the message on unchanged; the type alone distinguishes the failure.
 */
#include "core/util/format_error.h"

namespace orbvane {

FormatError::FormatError(const QString& message) : AppError(message) {}

} // namespace orbvane
