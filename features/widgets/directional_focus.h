#pragma once

class QWidget;

namespace orbvane {

enum class FocusDirection { left, right, up, down };

// The control a focus move in DIRECTION goes to from FROM: among the
// visible, enabled controls inside SCOPE that take focus from the keyboard,
// the nearest whose box lies wholly on that side of FROM's box, those
// sharing FROM's row (or column) first. Null at the edge.
QWidget* focusNeighbour(const QWidget& scope, const QWidget& from, FocusDirection direction);

} // namespace orbvane
