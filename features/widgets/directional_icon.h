#pragma once

#include "features/widgets/app_icons.h"

namespace orbvane {

// The icon that points the same way in DIRECTION as NAME does left to
// right: chevrons and arrows turn in a right-to-left layout (a row that
// opens "forward" points left there), every other icon stays.
AppIcons::Name directionalIcon(AppIcons::Name name, Qt::LayoutDirection direction);

} // namespace orbvane
