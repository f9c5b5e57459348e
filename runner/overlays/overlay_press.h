#pragma once

#include <QPointF>

#include <functional>
#include <memory>

namespace orbvane {

class TimerHandle;
class TimerSource;

// The mouse protocol of a floating button, apart from the widget so it runs
// on a manual clock: a press that moves more than 6 px becomes a drag (the
// panel follows the pointer and its place is stored on release); held
// without a drag for the long-press time it fires the long press once
// (the release then does nothing); otherwise the release is a click.
class OverlayPress {
public:
    // The VPN and remote-access buttons; the capture buttons.
    static constexpr int kMenuHoldMs = 450;
    static constexpr int kCaptureHoldMs = 500;
    static constexpr double kDragThreshold = 6.0;

    enum class Release {
        nothing, // the long press already fired
        dragEnd, // store the panel's place
        tap,
        doubleTap,
        longPress, // a click while recording
    };

    OverlayPress(TimerSource& timers, int holdMs, std::function<void()> onHold);
    ~OverlayPress();

    // Screen positions. `recording`: no long press can start.
    void press(QPointF screen, bool recording = false);
    // The movement to apply to the panel: zero until the press is a drag.
    QPointF move(QPointF screen);
    Release release(int clickCount, bool recording = false);

    bool dragging() const { return _dragging; }
    bool longFired() const { return _longFired; }
    bool holdPending() const;

private:
    TimerSource& _timers;
    int _holdMs;
    std::function<void()> _onHold;
    QPointF _downScreen;
    QPointF _lastScreen;
    bool _dragging = false;
    bool _longFired = false;
    std::unique_ptr<TimerHandle> _hold;
};

} // namespace orbvane
