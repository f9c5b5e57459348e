#pragma once

class QAbstractButton;
class QKeyEvent;

namespace orbvane {

// The kit's buttons on the keyboard: Return and Enter press them; arrows are
// left to the view around them (a dialog or the TV keyboard moves focus by
// direction, the shell between rail and content). True when the key was
// taken care of here.
bool handleButtonKey(QAbstractButton& button, QKeyEvent* event);

} // namespace orbvane
