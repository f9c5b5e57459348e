#pragma once

#include "core/models/self_server_params.h"

#include <QString>

#include <optional>

namespace orbvane {

// The name links and headers carry when the server has none.
inline constexpr const char* kDefaultSelfServerName = "Мой сервер";

// A Reality short id: 8 secure random bytes as 16 lower-case hex digits.
QString generateShortId();

// The Xray server configuration: VLESS over TCP with Reality and the
// xtls-rprx-vision flow, two-space indented. Clients never reach this
// computer's loopback; with allowLan false no private address at all.
QString buildSelfServerXrayConfig(const SelfServerParams& params);

// The "vless://" share link other devices import. NAME, when non-empty,
// replaces the server's name; an IPv6 HOST is bracketed once.
QString buildSelfServerVlessLink(const SelfServerParams& params, const QString& host,
                                 const std::optional<QString>& name = std::nullopt);

// HOST in brackets when it is a bare IPv6 address.
QString bracketedHost(const QString& host);

} // namespace orbvane
