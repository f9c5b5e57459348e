/*
 * Passes the message to AppError and keeps the optional status.
 */
#include "core/webdav/webdav_exception.h"

namespace orbvane {

WebDavException::WebDavException(const QString& message, std::optional<int> status) : AppError(message), _status(status)
{
}

} // namespace orbvane
