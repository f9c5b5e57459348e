/*
 * Gathers the app's notifiers into one HomeView value for the home page and carries out the page's
 * actions. A change in a watched notifier leads to rebuild(), which computes the whole view again
 * and publishes it. The actions are coroutines that call the VPN operations, the update channel or
 * the question dialogs, and report through the snack-bar hooks. The view model can be destroyed
 * while one of them waits, so they check a guarded pointer or work on local copies before going
 * on.
 */
#include "features/home/home_view_model.h"

#include "core/app/active_slot_id_notifier.h"
#include "core/diagnostics/error_reporter.h"
#include "core/network/billing_account.h"
#include "core/network/update_check_notifier.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/home_lan_subnets_notifier.h"
#include "core/routing/home_route_server_id_notifier.h"
#include "core/storage/routing_repository.h"
#include "core/util/future_provider.h"
#include "core/util/log_categories.h"
#include "core/vpn/flag_notifier.h"
#include "core/vpn/rotate_default_server.h"
#include "core/vpn/server_ids.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_controller.h"
#include "core/vpn/vpn_helper_missing.h"
#include "core/vpn/vpn_no_servers_in_scope.h"
#include "core/vpn/vpn_owned_by_other_account.h"
#include "core/vpn/vpn_permission_denied.h"
#include "core/vpn/vpn_platform_channel.h"
#include "core/vpn/vpn_status_notifier.h"
#include "features/home/home_questions.h"
#include "features/home/system_message_notifier.h"
#include "features/home/vpn_handoff.h"
#include "features/tray/quick_button_notifier.h"
#include "l10n/app_localizations.h"

#include <QPointer>
#include <QScopeGuard>

namespace orbvane {
namespace {

// An AppError supplies its own message; for other exceptions what() is read as UTF-8.
QString errorText(const std::exception& error)
{
    if (const auto* appError = dynamic_cast<const AppError*>(&error))
        return appError->message();
    return QString::fromUtf8(error.what());
}

} // namespace

HomeViewModel::HomeViewModel(HomeViewModelDeps deps, const AppLocalizations& texts, HomeQuestions& questions,
                             Hooks hooks, QObject* parent)
    : ValueNotifier<HomeView>(HomeView{}, parent), _deps(deps), _texts(texts), _questions(questions),
      _hooks(std::move(hooks))
{
    // Callers may bring their own VPN operations; without them the real controller's are used.
    if (_hooks.vpn.empty())
        _hooks.vpn = VpnOperations::of(_deps.vpn);
    // These are the notifiers whose state rebuild() reads. It also reads the stored owner slot,
    // the account slots and the active outbound id, which trigger nothing themselves: a change
    // there shows at the next rebuild.
    const QList<NotifierBase*> watched{&_deps.vpnStatus,      &_deps.servers,        &_deps.defaultServerId,
                                       &_deps.activeSlotId,   &_deps.floatingButton, &_deps.vpnBusy,
                                       &_deps.activeAccount,  &_deps.updateCheck,    &_deps.homeRouteServerId,
                                       &_deps.homeLanSubnets, &_deps.systemMessage};
    for (NotifierBase* notifier : watched)
        QObject::connect(notifier, &NotifierBase::changed, this, &HomeViewModel::rebuild);
    rebuild();
}

// Computes each field from current state instead of patching the last view, so the order in which
// notifiers fire does not matter. Only _refreshBusy and _updateDismissed are the view model's own
// input.
void HomeViewModel::rebuild()
{
    const std::optional<VpnState> status = _deps.vpnStatus.state();
    const std::optional<QString> owner = _deps.routing.getVpnOwnerSlot();
    const QString activeSlot = _deps.activeSlotId.state();
    const ServerList& servers = _deps.servers.state();
    const std::optional<QString>& defaultId = _deps.defaultServerId.state();
    const AsyncValue<std::optional<BillingAccount>>& account = _deps.activeAccount.state();
    // While the account is loading there is no record, even if a value is at hand, so the account
    // line gets an empty email and the admin text gets false.
    const std::optional<BillingAccount> record =
        account.isLoading() || !account.value() ? std::nullopt : *account.value();
    // Judged from the two slots without the status, unlike view.status.otherAccount, which also
    // needs a tunnel that is connected or connecting.
    const bool otherSlot = ownedByOtherSlot(owner, activeSlot);

    HomeView view;
    view.status = homeStatusOf(status, owner, activeSlot);
    view.look = statusLookOf(view.status);
    view.statusText = _texts.message(view.look.textKey, {});
    view.automatic = isAutoOrGroupServerId(defaultId);
    const std::optional<Server> selected = selectedServerOf(servers, defaultId);
    if (selected)
        view.selectedId = serverId(*selected);
    // The button gets the shown status, so another account's running tunnel reads as disconnected
    // here. The refresh, dual-route and admin parts below take the raw status together with
    // otherSlot instead.
    view.connect = ConnectButtonModel(view.status.shown, servers, selected, view.automatic, _deps.vpnBusy.state());
    view.connectLabel = _texts.message(view.connect.labelKey(), {});
    if (!view.connect.hintKey().isEmpty())
        view.hintText = _texts.message(view.connect.hintKey(), {});
    const std::optional<QString> name = accountStatusName(_deps.routing.listAccountSlots(), view.status, owner,
                                                          activeSlot, record ? record->email : QString());
    if (name)
        view.accountLine = _texts.homeConnectedAsAccount(*name);
    view.refresh = refreshShown(servers, status, otherSlot);
    view.refreshBusy = _refreshBusy;
    view.dualRoute = dualRouteOf(
        {status, otherSlot, _deps.homeRouteServerId.state(), _deps.homeLanSubnets.state(), defaultId, servers}, _texts);
    view.admin = adminServerText(
        {record && record->isAdmin, status, otherSlot, _deps.vpn.activeOutboundId(), defaultId, servers}, _texts);
    view.updateBanner = updateBannerText(_deps.updateCheck.state(), _updateDismissed, _texts);
    view.systemCard = systemCardText(_deps.systemMessage.state());
    view.remoteFolder = remoteFolderShown(status);
    view.floating = _deps.floatingButton.state();
    view.backAllowed = !view.status.tunnelUp;
    publish(std::move(view));
}

void HomeViewModel::show(const QString& text)
{
    if (_hooks.showSnackBar)
        _hooks.showSnackBar(text);
}

// Connects, and if another account owns the tunnel, offers the hand-off as a second step. The busy
// flag stays set through both, including while the question is open. What is needed after a wait
// is taken into locals first, since this object may be gone by then; the flag and the texts are
// references and must outlive the call.
QCoro::Task<void> HomeViewModel::connect()
{
    QPointer<HomeViewModel> self(this);
    const AppLocalizations& texts = _texts;
    const Hooks hooks = _hooks;
    FlagNotifier& busy = _deps.vpnBusy;
    // Cleared on every way out, also when showing the snack bar throws.
    const auto clearBusy = qScopeGuard([&busy] { busy.set(false); });
    busy.set(true);
    std::optional<QString> message;
    std::optional<QString> owner;
    try {
        auto connecting = hooks.vpn.connectFresh();
        co_await std::move(connecting);
    } catch (const VpnOwnedByOtherAccount& owned) {
        // Only noted here, because C++ does not allow co_await inside a catch handler; the
        // hand-off runs after the try block.
        owner = owned.ownerSlot();
    } catch (const VpnPermissionDenied&) {
        message = texts.homeVpnPermissionDenied();
    } catch (const VpnHelperMissing&) {
        message = texts.homeVpnHelperMissing();
    } catch (const VpnNoServersInScope&) {
        message = texts.homeVpnNoServersInScope();
    } catch (const std::exception& error) {
        message = texts.qrLinkFailed(errorText(error));
    }
    if (owner) {
        // The hand-off needs _questions and _deps, which are members, so it is dropped once the
        // view model is gone.
        if (!self)
            co_return;
        HomeQuestions* questions = &_questions;
        try {
            auto handing = handoffVpn(
                _deps.routing.listAccountSlots(), *owner,
                [questions](QString name) { return questions->confirmHandoff(std::move(name)); }, hooks.vpn);
            co_await std::move(handing);
        } catch (const VpnPermissionDenied&) {
            message = texts.homeVpnPermissionDenied();
        } catch (const VpnHelperMissing&) {
            message = texts.homeVpnHelperMissing();
        } catch (const std::exception& error) {
            message = texts.qrLinkFailed(errorText(error));
        }
    }
    // Uses only the local copies, so the message is shown even if the view model was destroyed
    // during the wait.
    if (message && hooks.showSnackBar)
        hooks.showSnackBar(*message);
}

QCoro::Task<void> HomeViewModel::disconnect()
{
    auto stopping = _hooks.vpn.disconnect();
    co_await std::move(stopping);
}

// Clears the flag at once instead of waiting for a pending connect() to unwind; the disconnect
// runs detached, so the caller does not wait for it either.
void HomeViewModel::cancelConnecting()
{
    _deps.vpnBusy.set(false);
    ErrorReporter::runDetached(_hooks.vpn.disconnect());
}

QCoro::Task<void> HomeViewModel::repair()
{
    // The flag that marks the refresh button busy is also the guard against a second repair. It is
    // set before the first wait, so a repeated tap returns here.
    if (_refreshBusy)
        co_return;
    QPointer<HomeViewModel> self(this);
    _refreshBusy = true;
    rebuild();
    bool repaired = false;
    try {
        auto repairing = _deps.vpn.repairConnection();
        repaired = co_await std::move(repairing);
    } catch (const std::exception& error) {
        // An exception leaves repaired false, so it ends in the same message as a repair that
        // reports failure.
        qCInfo(lcApp, "repair failed: %s", error.what());
    }
    if (!self)
        co_return;
    _refreshBusy = false;
    rebuild();
    show(repaired ? _texts.homeRepairing() : _texts.homeRepairFailed());
}

// Returns without a message while a repair is under way. Otherwise the searching notice goes up
// first, and the text from the rotation takes its place.
QCoro::Task<void> HomeViewModel::rotate()
{
    if (_refreshBusy)
        co_return;
    QPointer<HomeViewModel> self(this);
    show(_texts.homeSearchingServer());
    auto rotating = rotateDefaultServer(_deps.vpn, _deps.servers);
    const QString text = co_await std::move(rotating);
    if (!self)
        co_return;
    // The searching notice is taken down first, so the result replaces it rather than following
    // it.
    if (_hooks.hideSnackBar)
        _hooks.hideSnackBar();
    show(text);
}

QCoro::Task<void> HomeViewModel::startUpdate()
{
    // A copy, not a reference: info below points into it, so the download's details stay valid if
    // the notifier's state changes during the wait.
    const UpdateCheck check = _deps.updateCheck.state();
    if (!check.info)
        co_return;
    QPointer<HomeViewModel> self(this);
    const UpdateInfo& info = *check.info;
    auto starting = _deps.vpnChannel.downloadAndInstall(info.url, info.versionName, info.size, info.sha256);
    const QString answer = co_await std::move(starting);
    if (!self)
        co_return;
    // The channel answers with a word. Only "started" opens the progress view; an answer not
    // listed here, an empty one included, is reported as a failed start.
    if (answer == QLatin1String("started")) {
        auto progress = _questions.showUpdateProgress();
        co_await std::move(progress);
    } else if (answer == QLatin1String("need_permission")) {
        show(_texts.updateNeedPermission());
    } else if (answer == QLatin1String("busy")) {
        show(_texts.updateBusy());
    } else {
        show(_texts.homeUpdateStartFailed());
    }
}

void HomeViewModel::dismissUpdate()
{
    // Nothing here sets this back, so the dismissal holds for later rebuilds as long as the view
    // model lives.
    _updateDismissed = true;
    rebuild();
}

QCoro::Task<void> HomeViewModel::toggleFloating()
{
    // No rebuild is needed here: the floating button's notifier is watched, so its change brings
    // one.
    auto toggling = _deps.floatingButton.toggle();
    co_await std::move(toggling);
}

// Returns true when Back has been dealt with here. While connecting or connected for this account,
// the app moves to the background and the page stays; with another account's tunnel the shown
// status is disconnected, so the result is false and Back is left to the caller.
bool HomeViewModel::handleBack()
{
    if (state().backAllowed)
        return false;
    ErrorReporter::runDetached(_deps.vpnChannel.moveToBackground());
    return true;
}

} // namespace orbvane
