#include "features/viewers/viewer_palette.h"

#include "theme/app_theme.h"

namespace orbvane {

QColor viewerBackground(const AppTheme& theme)
{
    return theme.colors().scrim;
}

QColor viewerForeground(const AppTheme& theme, double opacity)
{
    // The light text of each scheme: on the dark surface, or the inverse
    // one of the light theme.
    const QColor light = theme.isDark() ? theme.colors().onSurface : theme.colors().inverseOnSurface;
    return withAlpha(light, opacity);
}

} // namespace orbvane
