#pragma once

#include <functional>
#include <memory>

namespace orbvane {

class TimerHandle;
class TimerSource;

// The short shrink of a floating button while it is pressed: active for
// 0.09 s after each fire(); a new fire restarts the period. The buttons
// draw their disc inset by a further 5 % of its width while active.
class PressFlash {
public:
    static constexpr int kDurationMs = 90;
    static constexpr double kInset = 0.05;

    explicit PressFlash(TimerSource& timers);
    ~PressFlash();

    // Turns on and redraws at once, then off and redraws again when the
    // period ends (not when the flash is gone by then).
    void fire(std::function<void()> redraw);
    bool active() const { return _active; }

private:
    TimerSource& _timers;
    bool _active = false;
    std::unique_ptr<TimerHandle> _timer;
};

} // namespace orbvane
