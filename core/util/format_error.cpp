#include "core/util/format_error.h"

namespace orbvane {

FormatError::FormatError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString FormatError::message() const
{
    return QString::fromUtf8(what());
}

} // namespace orbvane
