#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace orbvane {

// The transport object shared by the VLESS, VMess and Trojan outbounds:
// "ws" and "grpc" give one; every other network ("tcp", ...) gives none.
std::optional<nlohmann::ordered_json> v2rayTransport(const QString& network, const QString& path, const QString& host,
                                                     const QString& serviceName);

} // namespace orbvane
