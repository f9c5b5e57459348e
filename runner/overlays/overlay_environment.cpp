/*
 * Fills the set of replaceable functions with the real desktop's and adds two helpers that cope
 * with missing ones. The functions query the desktop when called, so a changed screen or setting
 * is seen on the next call.
 */
#include "runner/overlays/overlay_environment.h"

#include "runner/overlays/overlay_pos.h"
#include "runner/overlays/screen_grabber.h"
#include "runner/overlays/x11_desktop.h"

#include <QApplication>
#include <QScreen>
#include <QStyleHints>
#include <QWidget>

namespace orbvane {

OverlayEnvironment OverlayEnvironment::desktop(RunnerDefaults& defaults, TimerSource& timers)
{
    OverlayEnvironment environment;
    // Only the addresses are kept, so both objects must outlive the environment and its copies.
    environment.defaults = &defaults;
    environment.timers = &timers;
    environment.screens = &OverlayPos::availableAreas;
    environment.grabScreen = &ScreenGrabber::grabPrimary;
    environment.canScroll = &X11Desktop::hasXTest;
    environment.scrollDown = [] {
        // Without a primary screen the scroll step does nothing.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            X11Desktop::scrollDown(screen->geometry().center());
    };
    environment.alert = &OverlayAlert::show;
    environment.applicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    environment.activateApplication = [] {
        // The application's own windows (not the floating panels, which
        // never take focus).
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // Floating panels are told apart by WA_ShowWithoutActivating; a new panel type without
            // it could be activated here instead of the main window. Only the first match is
            // raised, and hidden windows stay hidden.
            if (window->isVisible() && !window->testAttribute(Qt::WA_ShowWithoutActivating)) {
                window->raise();
                window->activateWindow();
                return;
            }
        }
    };
    environment.now = [] { return QDateTime::currentDateTime(); };
    environment.doubleClickInterval = [] { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); };
    return environment;
}

// Relies on the primary area coming first; without a screen or a screens function the result is a
// null rectangle.
QRect OverlayEnvironment::primaryArea() const
{
    const QList<QRect> areas = screens ? screens() : QList<QRect>{};
    return areas.isEmpty() ? QRect() : areas.front();
}

// Falls back to the style hints when the function is left unset.
int OverlayEnvironment::doubleClickIntervalMs() const
{
    return doubleClickInterval ? doubleClickInterval() : QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

} // namespace orbvane
