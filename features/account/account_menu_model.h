#pragma once

#include "core/models/account_slot.h"
#include "core/util/value_notifier.h"
#include "features/account/account_menu_start.h"
#include "features/widgets/app_icons.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orbvane {

class ActiveSlotIdNotifier;
class AppLocalizations;
class BillingApiService;
class CoreServices;
class RoutingRepository;
struct BillingAccount;
struct BillingDevice;
template <typename T>
class FutureProvider;

// What the account menu's model reads and drives.
struct AccountMenuModelDeps {
    // Adds and removes account slots; hands out each slot's file server.
    CoreServices& core;
    RoutingRepository& routing;
    BillingApiService& billing;
    ActiveSlotIdNotifier& activeSlotId;
    FutureProvider<std::optional<BillingAccount>>& activeAccount;
    FutureProvider<std::optional<BillingDevice>>& deviceStatus;
    // Drops the active slot's account record, so its next reader fetches it again.
    std::function<void()> invalidateActiveAccount;
};

// One entry of the account menu: the value its choice runs with.
struct AccountMenuEntry {
    QString value;
    QString text;
    AppIcons::Name icon = AppIcons::Name::Person;
    // A divider follows (after the last slot).
    bool dividerAfter = false;

    friend bool operator==(const AccountMenuEntry&, const AccountMenuEntry&) = default;
};

struct AccountMenuView {
    // A switch, add or remove runs: the button is disabled.
    bool busy = false;
    QList<AccountMenuEntry> entries;

    friend bool operator==(const AccountMenuView&, const AccountMenuView&) = default;
};

// The account switcher of the app bars, without widgets: the menu's
// entries, switching to a slot (its file server is made to run), adding a
// slot and removing the active one; and the active slot's stored e-mail
// kept equal to the account record's. One per button; all of them follow
// the same providers.
class AccountMenuModel : public ValueNotifier<AccountMenuView> {
public:
    static constexpr const char* kAddValue = "__add_account__";
    static constexpr const char* kRemoveValue = "__remove_account__";

    struct Hooks {
        // "Remove this account from the app?": true removes; false or none
        // (dismissed) keeps it.
        std::function<QCoro::Task<std::optional<bool>>()> confirmRemove;
        // Told each request to the account server
        // ("DELETE /app/account/<client id>/devices/7")
        // and whether it succeeded.
        std::function<void(const QString& request, bool ok)> onAccountRequest;
    };

    AccountMenuModel(AccountMenuModelDeps deps, const AppLocalizations& texts, Hooks hooks, QObject* parent = nullptr);

    // The entries for SLOTS in stored order, with ACTIVE_ID active; the
    // first slot is the legacy one.
    static QList<AccountMenuEntry> entriesOf(const QList<AccountSlot>& slotList, const QString& activeId,
                                             const AppLocalizations& texts);

    // A chosen entry: add, remove, or switch to the slot of that id.
    QCoro::Task<void> choose(QString value);
    QCoro::Task<void> switchTo(QString clientId);
    QCoro::Task<void> add();
    QCoro::Task<void> removeCurrent();
    // Starts the slot's file server when stopped and, with the slot's
    // remote-access autostart on, its remote access; failures are ignored.
    QCoro::Task<void> ensureSlotServerUp(QString clientId);
    // Once the button has shown its first frame: merges duplicate slots.
    QCoro::Task<bool> afterFirstFrame();
    // Stores the account record's e-mail on the active slot when it
    // differs (the repository refuses an e-mail another slot holds).
    QCoro::Task<void> syncEmail();

    void rebuild();

private:
    void setBusy(bool busy);
    void invalidate();

    AccountMenuModelDeps _deps;
    const AppLocalizations& _texts;
    Hooks _hooks;
    AccountMenuStart _start;
    bool _busy = false;
};

} // namespace orbvane
