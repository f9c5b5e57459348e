/*
 * Starts two kinds of work on the active slot's file server controller: a reset of the sync index
 * after a confirming dialog, and a sync pass with the account's devices. The first is a coroutine
 * that waits for the answer and the reset; the second gathers its data at once and leaves the pass
 * to the event loop. Both end quietly when the slot has no controller.
 */
#include "features/fileserver/account_sync_actions.h"

#include "core/app/account_records.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/fileserver/file_server_controller.h"
#include "features/container/app_container.h"
#include "features/widgets/alert_dialog.h"
#include "features/widgets/snack_bar_host.h"
#include "l10n/app_localizations.h"

#include <QPointer>
#include <QTimer>

namespace orbvane {

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): the container and the texts live for the run
QCoro::Task<void> confirmResetSync(QWidget* screen, AppContainer& container, const AppLocalizations& texts,
                                   SnackBarHost* snacks)
{
    // The screen and the snack bar host can be destroyed during either wait below, so they are
    // held by guarded pointers and tested before the message.
    QPointer<QWidget> shown(screen);
    QPointer<SnackBarHost> snackHost(snacks);
    auto asking = AlertDialog::ask(screen, {.title = texts.fsResetSync(),
                                            .message = texts.fsResetSyncConfirm(),
                                            .cancel = texts.premiumCancel(),
                                            .action = texts.fsResetSync()});
    if (!co_await std::move(asking))
        co_return;
    const QString done = texts.fsResetSyncDone();
    // The slot is read after the answer, so the reset applies to the slot active at that moment,
    // even if another was active when the dialog opened.
    auto* controller = container.core().fileServerController(container.accounts().activeSlotId().state());
    if (!controller)
        co_return;
    auto resetting = controller->resetSyncIndex();
    co_await std::move(resetting);
    if (shown && snackHost)
        snackHost->showMessage(done);
}

void kickAccountSync(CoreServices& core, ActiveSlotIdNotifier& activeSlotId, const SlotAccountLookup& account,
                     bool force)
{
    const QString slotId = activeSlotId.state();
    const auto& loaded = account(slotId).state();
    // Two cases end here: the account value is not there, or it is there but holds no account.
    if (!loaded.hasValue() || !*loaded.value())
        return;
    QStringList keys;
    // Each device is named by "d" and its number, so device 42 becomes "d42".
    for (const auto& device : (*loaded.value())->devices)
        keys.append(QStringLiteral("d") + QString::number(device.deviceId));
    auto* controller = core.fileServerController(slotId);
    if (!controller)
        return;
    QPointer<FileServerController> target(controller);
    // A zero timer fires once control is back in the event loop. The controller is its context, so
    // the call is dropped if the controller is destroyed first, and the keys are copied because
    // the account may change by then.
    QTimer::singleShot(0, controller, [target, keys, force] {
        if (target)
            ErrorReporter::runDetached(target->syncWithDevices(keys, force));
    });
}

} // namespace orbvane
