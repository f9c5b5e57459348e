/*
 * Talks to the X server over the connection Qt already holds. x11Display is the gate: it gives
 * null without an application or on another platform, and each call then returns false before
 * touching Xlib. Xlib buffers requests, so the calls that send something end with XFlush.
 */
#include "runner/overlays/x11_desktop.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace orbvane {
namespace {

Display* x11Display()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// The wheel-down button of the core protocol.
constexpr unsigned kWheelDown = 5;

} // namespace

bool X11Desktop::onX11()
{
    return x11Display() != nullptr;
}

bool X11Desktop::setSticky(QWidget& window)
{
    Display* display = x11Display();
    if (!display)
        return false;
    // winId creates the native window if there is none yet, so the property can be set before the
    // first show.
    const auto id = static_cast<Window>(window.winId());
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    Atom sticky = XInternAtom(display, "_NET_WM_STATE_STICKY", False);
    // Before mapping the property is read by the manager; once mapped, the
    // client message asks it.
    XChangeProperty(display, id, state, XA_ATOM, 32, PropModeAppend, reinterpret_cast<unsigned char*>(&sticky), 1);
    if (window.isVisible()) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = id;
        event.xclient.message_type = state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1; // add
        event.xclient.data.l[1] = static_cast<long>(sticky);
        // Sent to the root window with these masks, the message reaches the window manager, which
        // is what acts on it.
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    }
    XFlush(display);
    return true;
}

bool X11Desktop::hasXTest()
{
    Display* display = x11Display();
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return display && XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
}

bool X11Desktop::scrollDown(QPoint at, int clicks)
{
    Display* display = x11Display();
    if (!display || !hasXTest())
        return false;
    // The pointer moves first because wheel clicks go to the window under it; -1 means the
    // pointer's current screen.
    XTestFakeMotionEvent(display, -1, at.x(), at.y(), CurrentTime);
    for (int i = 0; i < clicks; ++i) {
        XTestFakeButtonEvent(display, kWheelDown, True, CurrentTime);
        XTestFakeButtonEvent(display, kWheelDown, False, CurrentTime);
    }
    XFlush(display);
    return true;
}

} // namespace orbvane
