#pragma once

#include "core/models/route_target.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace orbvane {

// Where one application's traffic goes. `serverId` means something only
// with the target `server`.
struct AppRouteRule {
    QString packageName;
    qint64 uid = 0;
    RouteTarget target = RouteTarget::useDefault;
    std::optional<QString> serverId{};

    friend bool operator==(const AppRouteRule&, const AppRouteRule&) = default;

    // Keys "packageName", "uid", "target", "serverId" in this order; an
    // absent serverId is written as null.
    nlohmann::ordered_json toJson() const;
    // Throws JsonTypeError (missing or mistyped field) or ArgumentError
    // (unknown target name).
    static AppRouteRule fromJson(const nlohmann::ordered_json& json);
    // "AppRouteRule(packageName: …, uid: …, target: RouteTarget.…, serverId: …)".
    QString toString() const;
};

size_t qHash(const AppRouteRule& rule, size_t seed = 0);

} // namespace orbvane
