/*
 * Chooses the transport object by an exact, case-sensitive match on the network name. Callers add
 * the key only when a value comes back.
 */
#include "core/vpn/outbounds/v2ray_transport.h"

#include "core/util/json_qstring.h"

namespace orbvane {

std::optional<nlohmann::ordered_json> v2rayTransport(const QString& network, const QString& path, const QString& host,
                                                     const QString& serviceName)
{
    nlohmann::ordered_json transport;
    if (network == QLatin1String("ws")) {
        transport["type"] = "ws";
        // The path is written in every case, with the root standing in for an empty one.
        transport["path"] = path.isEmpty() ? QStringLiteral("/") : path;
        if (!host.isEmpty())
            transport["headers"] = {{"Host", host}};
        return transport;
    }
    // Path and host play no part for gRPC; the service name is written even when empty.
    if (network == QLatin1String("grpc")) {
        transport["type"] = "grpc";
        transport["service_name"] = serviceName;
        return transport;
    }
    return std::nullopt;
}

} // namespace orbvane
