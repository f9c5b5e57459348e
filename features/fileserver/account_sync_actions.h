#pragma once

#include "features/fileserver/file_server_panel_deps.h"

#include <QCoroTask>

class QWidget;

namespace orbvane {

class ActiveSlotIdNotifier;
class AppContainer;
class AppLocalizations;
class CoreServices;
class SnackBarHost;

// Asks before resetting the active slot's sync index; on yes resets it and,
// while `screen` is still shown, says so on `snacks`. Closing the dialog any
// other way changes nothing.
QCoro::Task<void> confirmResetSync(QWidget* screen, AppContainer& container, const AppLocalizations& texts,
                                   SnackBarHost* snacks);

// A sync pass of the active slot with its account's devices, started after
// the current updates settle and not waited for. Before the account has
// loaded it does nothing (it does not wait for the load).
void kickAccountSync(CoreServices& core, ActiveSlotIdNotifier& activeSlotId, const SlotAccountLookup& account,
                     bool force = false);

} // namespace orbvane
