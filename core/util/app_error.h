#pragma once

#include <QString>

#include <stdexcept>
#include <string>

namespace orbvane {

// The base of every failure the app library throws: callers that start an
// operation catch AppError to show any of them, and the named types below
// it to react to one. what() is the message as UTF-8.
class AppError : public std::runtime_error {
public:
    explicit AppError(const char* message);
    explicit AppError(const std::string& message);
    explicit AppError(const QString& message);

    QString message() const;
};

} // namespace orbvane
