/*
 * Defines the dialogs' destructor out of line, with default behaviour.
 */
#include "features/myserver/my_server_dialogs.h"

namespace orbvane {

MyServerDialogs::~MyServerDialogs() = default;

} // namespace orbvane
