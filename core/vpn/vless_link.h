#pragma once

#include "core/models/vless_server.h"

namespace orbvane {

// "vless://uuid@host:port?type=…&security=…#name". Throws FormatError.
VlessServer parseVlessUri(const QString& link);

} // namespace orbvane
