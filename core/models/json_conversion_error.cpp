/*
 * Passes each message on to AppError; only JsonConversionError also keeps the key and type name it
 * was given.
 */
#include "core/models/json_conversion_error.h"

namespace orbvane {

JsonConversionError::JsonConversionError(QString key, QString typeName, const QString& message)
    : AppError(message), _key(std::move(key)), _typeName(std::move(typeName))
{
}

JsonTypeError::JsonTypeError(const QString& message) : AppError(message) {}

ArgumentError::ArgumentError(const QString& message) : AppError(message) {}

} // namespace orbvane
