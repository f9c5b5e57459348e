#pragma once

#include "channel/platform_exception.h"

#include <QVariant>

#include <optional>

namespace orbvane {

// What a daemon-backed channel method answers: a value, or a platform error
// with a code (and, where one is given, a message).
struct DaemonAnswer {
    QVariant value;
    std::optional<PlatformException> error;

    static DaemonAnswer of(QVariant value) { return {std::move(value), std::nullopt}; }
    static DaemonAnswer failure(const QString& code, const QString& message = {})
    {
        return {QVariant(), PlatformException(code, message)};
    }
};

} // namespace orbvane
