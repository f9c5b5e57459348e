#pragma once

class QWidget;

namespace orbvane {

// Gives CONTROL the keyboard once a page that has just been shown settles.
// The shell places its own first focus from a call it queues when it is
// shown, which is after the page is: the control's turn is queued from a
// queued call, so it comes later still.
void focusOnOpen(QWidget& control);

} // namespace orbvane
