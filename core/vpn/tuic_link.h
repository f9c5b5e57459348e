#pragma once

#include "core/models/tuic_server.h"

namespace orbvane {

// "tuic://uuid:password@host:port?…#name". Throws FormatError.
TuicServer parseTuicUri(const QString& link);

} // namespace orbvane
