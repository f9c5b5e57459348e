#pragma once

#include <memory>

class QWidget;

namespace orbvane {

class MethodChannel;

// Brings the main window forward and asks the app to repaint. No instances.
class AppWindow {
public:
    AppWindow() = delete;

    // The "orbvane/vpn" channel, set by VpnChannel when it is created; empty
    // before that and once that channel is gone.
    static std::weak_ptr<MethodChannel> channel;

    // Shows, raises and activates the main window, repaints it, then sends
    // "forceRedraw" (no answer awaited) on `via`, or else on `channel`.
    static void raise(MethodChannel* via = nullptr);

    // The application's main window: its first top-level normal window
    // (overlay panels and popups are skipped); null when there is none.
    static QWidget* mainWindow();
};

} // namespace orbvane
