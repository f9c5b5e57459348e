#pragma once

class QWidget;

namespace orbvane {

// Takes WIDGET off the screen now and deletes it once the current event is
// done: a rebuilt section may be replacing the very control whose signal
// started the rebuild. Nothing for none.
void retire(QWidget* widget);

} // namespace orbvane
