#pragma once

#include "core/models/trojan_server.h"

namespace orbvane {

// "trojan://password@host:port?…#name". Throws FormatError.
TrojanServer parseTrojanUri(const QString& link);

} // namespace orbvane
