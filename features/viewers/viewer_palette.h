#pragma once

#include <QColor>

namespace orbvane {

class AppTheme;

// The viewers show pictures on the scrim (black in both themes) with the
// theme's near-white text colour over them.
QColor viewerBackground(const AppTheme& theme);
QColor viewerForeground(const AppTheme& theme, double opacity = 1.0);

} // namespace orbvane
