#include "core/models/json_conversion_error.h"

namespace orbvane {

JsonConversionError::JsonConversionError(QString key, QString typeName, const QString& message)
    : std::runtime_error(message.toStdString()), _key(std::move(key)), _typeName(std::move(typeName))
{
}

QString JsonConversionError::message() const
{
    return QString::fromUtf8(what());
}

JsonTypeError::JsonTypeError(const QString& message) : std::runtime_error(message.toStdString()) {}

ArgumentError::ArgumentError(const QString& message) : std::invalid_argument(message.toStdString()) {}

QString ArgumentError::message() const
{
    return QString::fromUtf8(what());
}

} // namespace orbvane
