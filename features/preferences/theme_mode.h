#pragma once

#include <QString>

namespace orbvane {

// Which theme the app shows: the system's choice, or always light or dark.
enum class ThemeMode { system, light, dark };

// "light" and "dark" read as those modes; any other text, or none, reads as
// system.
ThemeMode themeModeFromText(const QString& text);
// "system", "light" or "dark".
QString themeModeText(ThemeMode mode);

} // namespace orbvane
