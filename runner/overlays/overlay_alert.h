#pragma once

#include <QString>

namespace orbvane {

// The two permission alerts of the capture buttons. Their texts are fixed
// (not localised), as the application's other runner alerts; this desktop
// names its own setting where macOS names a System Settings page.
class OverlayAlert {
public:
    enum class Kind { accessibility, screenRecording };

    static QString title(Kind kind);
    // Three lines joined by line breaks.
    static QString informativeText(Kind kind);
    static QString openSettingsButton();
    static QString cancelButton();

    // A window-modal box that does not block the caller; "Открыть
    // настройки" opens nothing here (there is no settings page to open),
    // so both buttons close it.
    static void show(Kind kind);
};

} // namespace orbvane
