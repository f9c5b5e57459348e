#pragma once

#include <QString>
#include <QStringList>

namespace orbvane {

// Where the traffic of one application goes.
enum class RouteTarget { server, direct, block, useDefault };

// The stored names in declaration order: "server", "direct", "block",
// "useDefault".
const QStringList& enumNames(RouteTarget);
// "RouteTarget." + the name.
QString toString(RouteTarget target);

} // namespace orbvane
