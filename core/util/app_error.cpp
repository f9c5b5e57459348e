/*
 * Converts between QString and the UTF-8 bytes that std::runtime_error keeps, so message() returns
 * what the QString constructor took.
 */
#include "core/util/app_error.h"

namespace orbvane {

AppError::AppError(const char* message) : std::runtime_error(message) {}

AppError::AppError(const std::string& message) : std::runtime_error(message) {}

AppError::AppError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString AppError::message() const
{
    return QString::fromUtf8(what());
}

} // namespace orbvane
