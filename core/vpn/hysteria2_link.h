#pragma once

#include "core/models/hysteria2_server.h"

namespace orbvane {

// "hysteria2://password@host:port?…#name", also with the short scheme
// "hy2://". Throws FormatError.
Hysteria2Server parseHysteria2Uri(const QString& link);

} // namespace orbvane
