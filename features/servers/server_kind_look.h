#pragma once

#include "core/models/server.h"
#include "features/widgets/app_icons.h"

#include <QString>

namespace orbvane {

// How a server's kind is named in a tile's subtitle and which icon leads
// the tile.
struct ServerKindLook {
    QString label;
    AppIcons::Name icon;
};

ServerKindLook serverKindLook(const Server& server);

} // namespace orbvane
