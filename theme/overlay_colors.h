#pragma once

#include <QColor>

namespace orbvane {

class AppTheme;

// Controls laid over a picture (the viewers' side arrows): a translucent
// layer of the scrim, so the picture still shows through, with white
// content that reads on it over any picture, in both themes.
QColor overlayControlBackground(const AppTheme& theme);
QColor overlayControlContent(const AppTheme& theme);

} // namespace orbvane
