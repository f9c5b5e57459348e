#pragma once

#include <QList>
#include <QPointF>

class QKeyEvent;
class QWidget;

namespace orbvane {

// The control among CANDIDATES nearest to FROM in the direction STEP (a
// unit step such as (0, 1) for down), measured in FRAME's coordinates: a
// control straight ahead wins over a nearer one off to the side. None when
// no candidate lies that way.
QWidget* nearestInDirection(const QWidget& from, const QList<QWidget*>& candidates, QPointF step, const QWidget& frame);

// The visible, enabled controls inside SCOPE that take focus from the
// keyboard.
QList<QWidget*> focusableControlsIn(const QWidget& scope);

enum class KeyResult { handled, ignored };

// Up and down with the arrow keys for remote controls and game pads: a
// press (or its auto-repeat) of Down moves the focus from NODE to the
// nearest focusable control below it, Up to the nearest above, and both
// are handled. Everything else (releases, Left, Right, other keys) is
// ignored, so it keeps its usual effect. The controls looked at are those
// of NODE's dialog, or of its window outside one.
KeyResult arrowFocusNav(QWidget& node, const QKeyEvent& event);

// Makes arrowFocusNav the key handler of WIDGET (an event filter that goes
// with it).
void installArrowFocusNav(QWidget& widget);

} // namespace orbvane
