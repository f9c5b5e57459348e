#pragma once

#include "core/network/billing_account.h"
#include "core/util/async_value.h"
#include "features/fileserver/file_server_panel_deps.h"

#include <QString>

#include <optional>

namespace orbvane {

class ActiveSlotIdNotifier;
class CoreServices;

// What the account server says of this device for a slot's file server:
// `ok` (apply the account), `disowned` (the account no longer lists this
// device) or `unreachable` (the account could not be read).
enum class AccountVerdict { ok, disowned, unreachable };

// "AccountVerdict." followed by the value's name.
QString accountVerdictName(AccountVerdict verdict);

// This device's record in ACCOUNT: the first device marked current; none
// without an account or without such a record.
std::optional<BillingAccountDevice> currentAccountDevice(const std::optional<BillingAccount>& account);

// The verdict of a slot's account value; none while it still loads.
std::optional<AccountVerdict> accountVerdictOf(const AsyncValue<std::optional<BillingAccount>>& value);

// Carries the active slot's account into its file server by its verdict:
// `ok` applies it, `disowned` switches remote access off and says so,
// `unreachable` notes the account as unavailable. Nothing while the account
// loads. Does not wait for the work it starts.
void syncFileServerFromAccount(CoreServices& core, ActiveSlotIdNotifier& activeSlotId,
                               const SlotAccountLookup& account);

} // namespace orbvane
