/*
 * Turns the loaded account of a slot into one of three verdicts and acts on the slot's file server
 * accordingly. syncFileServerFromAccount() reads the active slot, gets the verdict from
 * accountVerdictOf() and passes it to the controller; the verdict functions only read the value
 * they are given and change nothing.
 */
#include "features/fileserver/account_verdict.h"

#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/fileserver/apply_account_to_file_server.h"
#include "core/fileserver/file_server_controller.h"
#include "core/util/future_provider.h"

#include <algorithm>

namespace orbvane {

QString accountVerdictName(AccountVerdict verdict)
{
    switch (verdict) {
    case AccountVerdict::ok:
        return QStringLiteral("AccountVerdict.ok");
    case AccountVerdict::disowned:
        return QStringLiteral("AccountVerdict.disowned");
    case AccountVerdict::unreachable:
        return QStringLiteral("AccountVerdict.unreachable");
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new verdict is not handled.
    return {};
}

std::optional<BillingAccountDevice> currentAccountDevice(const std::optional<BillingAccount>& account)
{
    if (!account)
        return std::nullopt;
    const auto found = std::find_if(account->devices.begin(), account->devices.end(),
                                    [](const BillingAccountDevice& device) { return device.isCurrent; });
    if (found == account->devices.end())
        return std::nullopt;
    return *found;
}

std::optional<AccountVerdict> accountVerdictOf(const AsyncValue<std::optional<BillingAccount>>& value)
{
    // Loading is tested before the error, so a value still being loaded never yields a verdict.
    if (value.isLoading())
        return std::nullopt;
    if (value.hasError())
        return AccountVerdict::unreachable;
    // Flattens two layers of optional: a missing value and a value holding no account both become
    // none, and so disowned.
    const std::optional<BillingAccount> account = value.value().value_or(std::nullopt);
    if (!account || account->email.isEmpty())
        return AccountVerdict::disowned;
    // An empty device list is not taken as a disowning: three devices with none marked current
    // give disowned, while no devices at all give ok.
    if (!currentAccountDevice(account) && !account->devices.isEmpty())
        return AccountVerdict::disowned;
    return AccountVerdict::ok;
}

void syncFileServerFromAccount(CoreServices& core, ActiveSlotIdNotifier& activeSlotId, const SlotAccountLookup& account)
{
    const QString slotId = activeSlotId.state();
    const auto& value = account(slotId).state();
    const std::optional<AccountVerdict> verdict = accountVerdictOf(value);
    // Without a verdict the controller is left as it is until a later call.
    if (!verdict)
        return;
    auto* controller = core.fileServerController(slotId);
    if (!controller)
        return;
    switch (*verdict) {
    case AccountVerdict::ok:
        // Both dereferences rely on the ok verdict, which is given only when the value is present
        // and holds an account.
        ErrorReporter::runDetached(applyAccountToFileServer(**value.value(), *controller));
        break;
    case AccountVerdict::disowned:
        ErrorReporter::runDetached(controller->noteAccountDisownedThisDevice());
        break;
    case AccountVerdict::unreachable:
        controller->noteAccountUnavailable();
        break;
    }
}

} // namespace orbvane
