#include "runner/overlays/press_flash.h"

#include "core/util/timer_source.h"

namespace orbvane {

PressFlash::PressFlash(TimerSource& timers) : _timers(timers) {}

PressFlash::~PressFlash() = default;

void PressFlash::fire(std::function<void()> redraw)
{
    _active = true;
    if (redraw)
        redraw();
    // Replacing the handle cancels the pending end; the handle dies with
    // the flash, so the callback never outlives it.
    _timer = _timers.oneShot(kDurationMs, [this, redraw = std::move(redraw)] {
        _active = false;
        if (redraw)
            redraw();
    });
}

} // namespace orbvane
