#pragma once

#include "core/network/billing_account.h"

#include <QString>

#include <functional>
#include <optional>

namespace orbvane {

class ActiveSlotIdNotifier;
class AppContainer;
class CoreServices;
template <typename T>
class FutureProvider;

// What a panel over the active slot's file server reads: the slots' file
// servers and which slot is active. The ignore rules, the trash tile and
// the share sheet need nothing more.
struct FileServerPanelDeps {
    CoreServices& core;
    ActiveSlotIdNotifier& activeSlotId;
};

// A slot's account record by the slot's client id, kept until invalidated.
using SlotAccountLookup = std::function<FutureProvider<std::optional<BillingAccount>>&(const QString& clientId)>;

FileServerPanelDeps fileServerPanelDeps(AppContainer& container);
SlotAccountLookup slotAccountLookup(AppContainer& container);

} // namespace orbvane
