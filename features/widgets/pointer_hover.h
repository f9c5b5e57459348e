#pragma once

class QWidget;

namespace orbvane {

// Whether the pointer is over WIDGET now, for its hover tint. Qt sends no
// leave event when scrolling carries a widget away from a resting pointer,
// so underMouse() alone would leave the tint on a row that moved on.
bool pointerIsOver(const QWidget& widget);

} // namespace orbvane
