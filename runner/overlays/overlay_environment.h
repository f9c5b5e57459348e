#pragma once

#include "runner/overlays/overlay_alert.h"

#include <QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QRect>

#include <functional>

namespace orbvane {

class RunnerDefaults;
class TimerSource;

// What the floating buttons take from the desktop, in one place so tests
// can put a fake screen, clock and alert in: the runner fills it from the
// desktop (desktop()).
struct OverlayEnvironment {
    RunnerDefaults* defaults = nullptr;
    TimerSource* timers = nullptr;
    // The available areas of the screens, the primary first; empty: none.
    std::function<QList<QRect>()> screens;
    // An image of the primary screen; null when none can be had. The
    // desktop portal answers later, so this is a task.
    std::function<QCoro::Task<QImage>()> grabScreen;
    // Whether the long screenshot can scroll, and one scroll step down at
    // the primary screen's centre.
    std::function<bool()> canScroll;
    std::function<void()> scrollDown;
    std::function<void(OverlayAlert::Kind)> alert;
    std::function<bool()> applicationActive;
    std::function<void()> activateApplication;
    std::function<QDateTime()> now;
    // The desktop's double-click interval in ms; none: the style hints'.
    std::function<int()> doubleClickInterval;

    // The real desktop: Qt's screens, the X server (or the desktop portal)
    // for images, XTest for scrolling, message boxes.
    static OverlayEnvironment desktop(RunnerDefaults& defaults, TimerSource& timers);

    QRect primaryArea() const;
    int doubleClickIntervalMs() const;
};

} // namespace orbvane
