/*
 * Passes the message on to AppError and adds only a distinct type to catch.
 */
#include "core/vpn/platform_reply_error.h"

namespace orbvane {

PlatformReplyError::PlatformReplyError(const QString& message) : AppError(message) {}

} // namespace orbvane
