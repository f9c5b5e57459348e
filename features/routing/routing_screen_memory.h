#pragma once

#include <QString>

namespace orbvane {

// What the per-app routing page keeps for the whole run: the query as
// typed and whether system applications are asked for. Leaving the page
// and coming back keeps both.
struct RoutingScreenMemory {
    QString query;
    bool includeSystem = false;
};

} // namespace orbvane
