/*
 * Sorts one pointer press into a tap, double tap, long press or drag. press resets the state and
 * starts the hold timer, move reports how far to shift, and release names the outcome.
 */
#include "runner/overlays/overlay_press.h"

#include "core/util/timer_source.h"

#include <QLineF>

namespace orbvane {

OverlayPress::OverlayPress(TimerSource& timers, int holdMs, std::function<void()> onHold)
    : _timers(timers), _holdMs(holdMs), _onHold(std::move(onHold))
{
}

OverlayPress::~OverlayPress() = default;

bool OverlayPress::holdPending() const
{
    return _hold && _hold->isActive();
}

void OverlayPress::press(QPointF screen, bool recording)
{
    _downScreen = screen;
    _lastScreen = screen;
    _dragging = false;
    _longFired = false;
    _hold.reset();
    // While recording no hold is timed; release reports an undragged press as longPress instead.
    if (recording)
        return;
    _hold = _timers.oneShot(_holdMs, [this] {
        if (_dragging)
            return;
        _longFired = true;
        if (_onHold)
            _onHold();
    });
}

QPointF OverlayPress::move(QPointF screen)
{
    const QPointF movement = screen - _lastScreen;
    // Updated below the threshold too, so the first drag step holds only the latest movement, not
    // the distance already swallowed.
    _lastScreen = screen;
    if (!_dragging) {
        if (QLineF(_downScreen, screen).length() <= kDragThreshold)
            return {};
        _dragging = true;
        _hold.reset();
    }
    return movement;
}

OverlayPress::Release OverlayPress::release(int clickCount, bool recording)
{
    // Dropped first, so the hold can't fire after the button is up. A drag then outranks a fired
    // hold, which has already run its action.
    _hold.reset();
    if (_dragging)
        return Release::dragEnd;
    if (_longFired)
        return Release::nothing;
    if (recording)
        return Release::longPress;
    return clickCount >= 2 ? Release::doubleTap : Release::tap;
}

} // namespace orbvane
