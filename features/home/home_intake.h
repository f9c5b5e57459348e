#pragma once

#include <QCoroTask>

namespace orbvane {

// What the home session takes in from outside the window at its first
// frame and on every return to the foreground: items shared into the app
// and a capture action started from an overlay button. This default takes
// nothing; the intake of shared items and overlay actions fills it.
class HomeIntake {
public:
    virtual ~HomeIntake() = default;
    // Each handles its own failures.
    virtual QCoro::Task<void> consumeSharedItems();
    virtual QCoro::Task<void> consumeOverlayAction();
};

} // namespace orbvane
