#include "theme/overlay_colors.h"

#include "theme/app_theme.h"

namespace orbvane {
namespace {

// How much of the scrim a control over a picture lays down.
constexpr double kOverlayOpacity = 0.38;

} // namespace

QColor overlayControlBackground(const AppTheme& theme)
{
    return withAlpha(theme.colors().scrim, kOverlayOpacity);
}

QColor overlayControlContent(const AppTheme&)
{
    // The scrim is black in both schemes: its content is plain white.
    return QColor::fromRgba(0xFFFFFFFF);
}

} // namespace orbvane
