#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace orbvane {

// Where the traffic of one application goes.
enum class RouteTarget { server, direct, block, useDefault };

// "server", "direct", "block", "useDefault".
QString routeTargetName(RouteTarget target);
// "RouteTarget." + the name.
QString toString(RouteTarget target);
nlohmann::ordered_json routeTargetToJson(RouteTarget target);
// Throws ArgumentError for anything but one of the four names.
RouteTarget routeTargetFromJson(const nlohmann::ordered_json& value);

} // namespace orbvane
