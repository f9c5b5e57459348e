#pragma once

#include "core/models/shadowsocks_server.h"

namespace orbvane {

// "ss://" in the SIP002 form (base64 or plain "method:password" before
// "@host:port") or the older form (base64 of "method:password@host:port"),
// each with an optional "#name". Throws FormatError.
ShadowsocksServer parseShadowsocksUri(const QString& link);

} // namespace orbvane
