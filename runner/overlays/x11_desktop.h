#pragma once

#include <QPoint>

class QWidget;

namespace orbvane {

// The few X11 calls the floating buttons need that Qt does not offer. Each
// does nothing (false) where the application does not run on X11.
class X11Desktop {
public:
    static bool onX11();
    // Asks the window manager to show the window on every desktop
    // (_NET_WM_STATE_STICKY); a manager that does not honour it ignores it.
    static bool setSticky(QWidget& window);
    // The XTest extension is there: the long screenshot can scroll.
    static bool hasXTest();
    // Moves the pointer to `at` (screen pixels) and sends `clicks` wheel-down
    // clicks. X11 has no pixel wheel: five clicks stand for 600 px.
    static bool scrollDown(QPoint at, int clicks = 5);
};

} // namespace orbvane
