#pragma once

class QWidget;

namespace orbvane {

class MethodChannel;

// Brings the main window forward and asks the app to repaint. The main
// window makes one over itself and its "orbvane/vpn" channel; whatever
// raises the window (the application delegate, later the status-bar item
// and the overlays) receives it by reference.
class AppWindow {
public:
    // Both must outlive this object.
    AppWindow(QWidget& window, MethodChannel& channel);

    QWidget& window() const { return _window; }
    // The channel "forceRedraw" goes out on by default.
    MethodChannel& channel() const { return _channel; }

    // Shows, raises and activates the window, repaints it, then sends
    // "forceRedraw" (no answer awaited) on channel(), or on `via`.
    void raise();
    void raise(MethodChannel& via);

    // Only the app's part of raise(): what a process without a window (the
    // developer tool) does in its place.
    static void sendForceRedraw(MethodChannel& via);

private:
    QWidget& _window;
    MethodChannel& _channel;
};

} // namespace orbvane
