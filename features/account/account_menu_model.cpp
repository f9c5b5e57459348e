/*
 * Keeps the account menu's view in step with the stored slots and carries out the choices made in
 * it. Switching, adding and removing raise the busy flag, change the slots through the repository
 * or the core, invalidate the slot id notifier and then refresh the rest through _start, whose
 * last step is rebuild(). The view is computed anew from the repository each time, not patched.
 * The operations are coroutines, so the model can be destroyed while one is suspended; a QPointer
 * taken beforehand tells whether it still exists.
 */
#include "features/account/account_menu_model.h"

#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/fileserver/file_server_controller.h"
#include "core/network/billing_api_service.h"
#include "core/storage/routing_repository.h"
#include "core/util/future_provider.h"
#include "core/util/log_categories.h"
#include "l10n/app_localizations.h"

#include <QPointer>
#include <QScopeGuard>

namespace orbvane {
namespace {

// Clears the busy flag when the operation ends, however it ends, while the
// model still exists.
auto busyUntilEnd(QPointer<AccountMenuModel> model, const std::function<void(bool)>& setBusy)
{
    setBusy(true);
    // The guard copies setBusy, because callers pass a lambda whose temporary std::function is
    // gone long before the guard runs.
    return qScopeGuard([model, setBusy] {
        if (model)
            setBusy(false);
    });
}

} // namespace

// _deps is declared before _start and so is initialised first, which lets the hooks bind to the
// notifiers it refers to. The slot hook ignores the id it gets and just invalidates the notifier.
// The second hook has nothing to do but must be set, since AccountMenuStart calls its hooks
// without checking them.
AccountMenuModel::AccountMenuModel(AccountMenuModelDeps deps, const AppLocalizations& texts, Hooks hooks,
                                   QObject* parent)
    : ValueNotifier<AccountMenuView>(AccountMenuView{}, parent), _deps(std::move(deps)), _texts(texts),
      _hooks(std::move(hooks)),
      _start(_deps.routing, {[&slotId = _deps.activeSlotId](const QString&) { slotId.invalidate(); }, [] {},
                             _deps.invalidateActiveAccount, [&device = _deps.deviceStatus] { device.invalidate(); },
                             [this] { rebuild(); }})
{
    QObject::connect(&_deps.activeSlotId, &NotifierBase::changed, this, &AccountMenuModel::rebuild);
    // The account record can arrive or change long after the start, so each change tries the sync
    // again; syncEmail() stops early when the stored e-mail already matches.
    QObject::connect(&_deps.activeAccount, &NotifierBase::changed, this,
                     [this] { ErrorReporter::runDetached(syncEmail()); });
    rebuild();
}

// With one slot or none the menu is just "add". With slots A and B and A active it is A, B,
// divider, add; with B active, "remove" follows as well, because only the first slot is barred
// from removal.
QList<AccountMenuEntry> AccountMenuModel::entriesOf(const QList<AccountSlot>& slotList, const QString& activeId,
                                                    const AppLocalizations& texts)
{
    QList<AccountMenuEntry> entries;
    const bool several = slotList.size() >= 2;
    if (several) {
        for (const AccountSlot& slot : slotList) {
            const bool active = slot.clientId == activeId;
            entries.append({slot.clientId, slot.display(),
                            active ? AppIcons::Name::CheckCircle : AppIcons::Name::PersonOutline, false});
        }
        // At this point the last entry is still the last slot, so the divider falls between the
        // slots and the commands. The list cannot be empty here, as there are at least two slots.
        entries.last().dividerAfter = true;
    }
    entries.append({QString::fromLatin1(kAddValue), texts.premiumAddAccount(), AppIcons::Name::PersonAdd, false});
    const bool legacyActive = !slotList.isEmpty() && slotList.first().clientId == activeId;
    if (several && !legacyActive)
        entries.append(
            {QString::fromLatin1(kRemoveValue), texts.premiumRemoveAccount(), AppIcons::Name::Delete, false});
    return entries;
}

void AccountMenuModel::rebuild()
{
    RoutingRepository& routing = _deps.routing;
    // Slots and active id come straight from the repository, so the entries are right even if the
    // slot id notifier has not caught up yet.
    publish({_busy, entriesOf(routing.listAccountSlots(), routing.getOrCreateClientId(), _texts)});
}

void AccountMenuModel::setBusy(bool busy)
{
    // The flag is stored first because rebuild() publishes it together with the entries.
    _busy = busy;
    rebuild();
}

void AccountMenuModel::invalidate()
{
    _start.invalidate(QPointer<QObject>(this));
}

// The value is either one of the two command constants or a slot's client id. It is taken by value
// so that it lives in the coroutine's frame across the awaits.
QCoro::Task<void> AccountMenuModel::choose(QString value)
{
    if (value == QLatin1String(kAddValue)) {
        auto adding = add();
        co_await std::move(adding);
    } else if (value == QLatin1String(kRemoveValue)) {
        auto removing = removeCurrent();
        co_await std::move(removing);
    } else {
        auto switching = switchTo(std::move(value));
        co_await std::move(switching);
    }
}

QCoro::Task<void> AccountMenuModel::switchTo(QString clientId)
{
    QPointer<AccountMenuModel> self(this);
    const auto done = busyUntilEnd(self, [this](bool busy) { setBusy(busy); });
    RoutingRepository& routing = _deps.routing;
    // Choosing the slot that is already active skips the switch but still refreshes everything and
    // makes sure its file server runs.
    if (clientId != routing.getOrCreateClientId()) {
        auto switching = routing.switchActiveSlot(clientId);
        co_await std::move(switching);
    }
    _deps.activeSlotId.invalidate();
    if (self)
        invalidate();
    // The menu stays busy until this ends too, since the guard lives as long as the coroutine. The
    // id is read again, so the server started belongs to the slot active now.
    auto ensuring = ensureSlotServerUp(routing.getOrCreateClientId());
    co_await std::move(ensuring);
}

QCoro::Task<void> AccountMenuModel::ensureSlotServerUp(QString clientId)
{
    try {
        FileServerController* server = _deps.core.fileServerController(clientId);
        if (!server)
            co_return;
        if (!server->state().running) {
            auto starting = server->start();
            co_await std::move(starting);
        }
        // Autostart is a setting of the slot; without it the server runs but its remote access is
        // left as it is.
        if (!_deps.routing.getRemoteAccessAutoStartForSlot(clientId))
            co_return;
        // The state is read afresh after the start: remote access is turned on only if the server
        // did come up and does not have it already.
        if (server->state().running && !server->state().config.remoteEnabled) {
            auto enabling = server->setRemoteEnabled(true);
            co_await std::move(enabling);
        }
    } catch (const std::exception& error) {
        // Logged and not passed on, so a server that fails to start does not turn a finished
        // switch into a failed one.
        qCInfo(lcApp, "the slot's file server was not started: %s", error.what());
    }
}

QCoro::Task<void> AccountMenuModel::add()
{
    QPointer<AccountMenuModel> self(this);
    const auto done = busyUntilEnd(self, [this](bool busy) { setBusy(busy); });
    auto adding = _deps.core.addAccountSlot();
    co_await std::move(adding);
    _deps.activeSlotId.invalidate();
    if (self)
        invalidate();
}

QCoro::Task<void> AccountMenuModel::removeCurrent()
{
    RoutingRepository& routing = _deps.routing;
    // Checked here, not only by the menu: the legacy slot and the last slot
    // are never removed, whatever asked for it.
    const auto removable = [&routing](const QString& clientId) {
        return routing.listAccountSlots().size() >= 2 && !routing.isLegacySlot(clientId);
    };
    const QString clientId = routing.getOrCreateClientId();
    // Without a hook to ask the user nothing is removed.
    if (!removable(clientId) || !_hooks.confirmRemove)
        co_return;
    QPointer<AccountMenuModel> self(this);
    auto asking = _hooks.confirmRemove();
    const std::optional<bool> answer = co_await std::move(asking);
    // The active slot may have changed while the question was open.
    if (answer != true || !self || routing.getOrCreateClientId() != clientId || !removable(clientId))
        co_return;
    const auto done = busyUntilEnd(self, [this](bool busy) { setBusy(busy); });
    // The server is stopped while its slot still exists, before the removal below.
    if (FileServerController* server = _deps.core.fileServerController(clientId)) {
        auto stopping = server->stop();
        co_await std::move(stopping);
    }
    if (const std::optional<qint64> deviceId = routing.getDeviceId()) {
        // Client id "abc" and device 7 give "DELETE /app/account/abc/devices/7". The text is only
        // for the hook; the request itself is made by deleteDevice().
        const QString request = QStringLiteral("DELETE /app/account/%1/devices/%2").arg(clientId).arg(*deviceId);
        bool deleted = false;
        try {
            auto deleting = _deps.billing.deleteDevice(clientId, *deviceId);
            co_await std::move(deleting);
            deleted = true;
        } catch (const std::exception& error) {
            // A refused or failed request does not keep the slot: the removal goes on, and the
            // hook is told false because the flag was never set.
            qCInfo(lcApp, "the device was not deleted at the account server: %s", error.what());
        }
        if (_hooks.onAccountRequest)
            _hooks.onAccountRequest(request, deleted);
    }
    auto removing = _deps.core.removeAccountSlot(clientId);
    co_await std::move(removing);
    _deps.activeSlotId.invalidate();
    if (self)
        invalidate();
}

QCoro::Task<bool> AccountMenuModel::afterFirstFrame()
{
    auto starting = _start.afterFirstFrame(QPointer<QObject>(this));
    co_return co_await std::move(starting);
}

QCoro::Task<void> AccountMenuModel::syncEmail()
{
    const AsyncValue<std::optional<BillingAccount>>& account = _deps.activeAccount.state();
    // There is nothing to copy while the record loads, when it has no value, or when its value is
    // "no account".
    if (account.isLoading() || !account.value() || !*account.value())
        co_return;
    const QString email = (*account.value())->email;
    if (email.isEmpty())
        co_return;
    RoutingRepository& routing = _deps.routing;
    const QString slotId = _deps.activeSlotId.state();
    // Stays false when the slot is not in the list, so an unknown id never leads to a write.
    bool differs = false;
    for (const AccountSlot& slot : routing.listAccountSlots()) {
        if (slot.clientId == slotId)
            differs = slot.email != email;
    }
    // The id came from the notifier. If the repository already names another active slot, the
    // record may belong to the previous one, and its e-mail must not be stored.
    if (!differs || routing.getOrCreateClientId() != slotId)
        co_return;
    QPointer<AccountMenuModel> self(this);
    auto storing = routing.updateSlotMeta(slotId, email);
    co_await std::move(storing);
    if (self)
        rebuild();
}

} // namespace orbvane
