#pragma once

#include "features/tray/tray_hooks.h"

#include <QCoroTask>

namespace orbvane {

class FileServerController;

// A remote-access button's press: starts a stopped file server first (a
// failed start is logged), then switches its relay access to the other
// state, by the user; a server that is still down keeps its relay flag.
QCoro::Task<void> toggleRemoteAccess(FileServerController& server, TrayHooks hooks);

} // namespace orbvane
