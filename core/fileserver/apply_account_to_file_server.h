#pragma once

#include <QCoroTask>

namespace orbvane {

struct BillingAccount;
class FileServerController;

// Hands the account server's record of a slot's account to the slot's file
// server: the current device's key and name, the file password and the
// preferred relay go to setAccount, which runs right after the current
// event-loop task; an account that lists devices but not this one is
// noted as disowning the device. Nothing happens when nothing changed. The
// task completes when that work has ended; callers need not wait for it.
QCoro::Task<void> applyAccountToFileServer(BillingAccount account, FileServerController& controller);

} // namespace orbvane
