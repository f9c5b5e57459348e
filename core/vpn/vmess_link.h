#pragma once

#include "core/models/vmess_server.h"

namespace orbvane {

// "vmess://" + base64 of a JSON object ("add", "port", "id", "ps", …).
// Throws FormatError.
VmessServer parseVmessUri(const QString& link);

} // namespace orbvane
