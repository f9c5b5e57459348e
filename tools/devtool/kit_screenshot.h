#pragma once

#include <memory>

class QWidget;

namespace orbvane::devtool {

struct ScreenOptions;

// ui screenshot --kit --width W --height H [--dark] [--lang CODE] [--scale F]
// --out FILE.png: draws the widget kit's gallery (every kit widget in its
// states) over the app's background in the theme and the language's
// direction asked for, and writes a PNG. It reads and writes no preferences.
int kitScreenshot(const ScreenOptions& options);
// That gallery's window, shown (`ui texts --kit` reads it).
std::unique_ptr<QWidget> kitWindow(const ScreenOptions& options);

} // namespace orbvane::devtool
