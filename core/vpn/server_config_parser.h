#pragma once

#include "core/models/server.h"

#include <optional>

namespace orbvane {

// Reads what a user pastes, scans or imports, or what the account server
// hands out: a share link ("vless://", "ss://", "trojan://", "vmess://",
// "hysteria2://" or "hy2://", "tuic://"; schemes are matched as written) or
// else the text of a WireGuard configuration. Surrounding blanks are
// ignored. `overrideName`, when given (even empty), becomes the name.
// Every server gets a fresh random id. Throws FormatError with a message
// for the user.
Server parseServerConfig(const QString& text, const std::optional<QString>& overrideName = std::nullopt);

} // namespace orbvane
