/*
 * Swaps the left and right forms of chevrons and arrows for right-to-left layouts.
 */
#include "features/widgets/directional_icon.h"

namespace orbvane {

AppIcons::Name directionalIcon(AppIcons::Name name, Qt::LayoutDirection direction)
{
    if (direction != Qt::RightToLeft)
        return name;
    using N = AppIcons::Name;
    switch (name) {
    case N::ChevronLeft:
        return N::ChevronRight;
    case N::ChevronRight:
        return N::ChevronLeft;
    case N::ArrowBack:
        return N::ArrowForward;
    case N::ArrowForward:
        return N::ArrowBack;
    // An icon with no mirrored partner listed here comes back unchanged, so a new directional icon
    // needs a case for each side.
    default:
        return name;
    }
}

} // namespace orbvane
