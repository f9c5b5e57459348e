#include "features/home/home_view_model.h"

#include "core/app/account_records.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/network/update_check_notifier.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/home_lan_subnets_notifier.h"
#include "core/routing/home_route_server_id_notifier.h"
#include "core/storage/routing_repository.h"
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
#include "features/container/app_container.h"
#include "features/home/home_questions.h"
#include "features/home/system_message_notifier.h"
#include "features/home/vpn_action_flags.h"
#include "features/home/vpn_handoff.h"
#include "features/tray/quick_button_notifiers.h"
#include "l10n/app_localizations.h"

#include <QPointer>
#include <QScopeGuard>

namespace orbvane {
namespace {

QString errorText(const std::exception& error)
{
    if (const auto* appError = dynamic_cast<const AppError*>(&error))
        return appError->message();
    return QString::fromUtf8(error.what());
}

QuickButtonNotifier& floatingButton(AppContainer& app)
{
    return app.quickButtons().quickButton(QuickButtonNotifier::Kind::floating);
}

} // namespace

HomeViewModel::HomeViewModel(AppContainer& app, const AppLocalizations& texts, HomeQuestions& questions, Hooks hooks,
                             QObject* parent)
    : ValueNotifier<HomeView>(HomeView{}, parent), _app(app), _texts(texts), _questions(questions),
      _hooks(std::move(hooks))
{
    if (_hooks.vpn.empty())
        _hooks.vpn = VpnOperations::of(app.graph().vpnController());
    const QList<NotifierBase*> watched{
        &app.graph().vpnStatus(),        &app.core().serverList(),   &app.graph().defaultServerId(),
        &app.accounts().activeSlotId(),  &floatingButton(app),       &app.vpnFlags().vpnBusy(),
        &app.accounts().activeAccount(), &app.graph().updateCheck(), &app.core().homeRouteServerId(),
        &app.core().homeLanSubnets(),    &app.systemMessage()};
    for (NotifierBase* notifier : watched)
        QObject::connect(notifier, &NotifierBase::changed, this, &HomeViewModel::rebuild);
    rebuild();
}

void HomeViewModel::rebuild()
{
    const std::optional<VpnState> status = _app.graph().vpnStatus().state();
    const std::optional<QString> owner = _app.core().routing().getVpnOwnerSlot();
    const QString activeSlot = _app.accounts().activeSlotId().state();
    const ServerList& servers = _app.core().serverList().state();
    const std::optional<QString>& defaultId = _app.graph().defaultServerId().state();
    const AsyncValue<std::optional<BillingAccount>>& account = _app.accounts().activeAccount().state();
    const std::optional<BillingAccount> record =
        account.isLoading() || !account.value() ? std::nullopt : *account.value();
    const bool otherSlot = ownedByOtherSlot(owner, activeSlot);

    HomeView view;
    view.status = homeStatusOf(status, owner, activeSlot);
    view.look = statusLookOf(view.status);
    view.statusText = _texts.message(view.look.textKey, {});
    view.automatic = isAutoOrGroupServerId(defaultId);
    const std::optional<Server> selected = selectedServerOf(servers, defaultId);
    if (selected)
        view.selectedId = serverId(*selected);
    view.connect =
        ConnectButtonModel(view.status.shown, servers, selected, view.automatic, _app.vpnFlags().vpnBusy().state());
    view.connectLabel = _texts.message(view.connect.labelKey(), {});
    if (!view.connect.hintKey().isEmpty())
        view.hintText = _texts.message(view.connect.hintKey(), {});
    const std::optional<QString> name = accountStatusName(_app.core().routing().listAccountSlots(), view.status, owner,
                                                          activeSlot, record ? record->email : QString());
    if (name)
        view.accountLine = _texts.homeConnectedAsAccount(*name);
    view.refresh = refreshShown(servers, status, otherSlot);
    view.refreshBusy = _refreshBusy;
    view.dualRoute = dualRouteOf({status, otherSlot, _app.core().homeRouteServerId().state(),
                                  _app.core().homeLanSubnets().state(), defaultId, servers},
                                 _texts);
    view.admin = adminServerText({record && record->isAdmin, status, otherSlot,
                                  _app.graph().vpnController().activeOutboundId(), defaultId, servers},
                                 _texts);
    view.updateBanner = updateBannerText(_app.graph().updateCheck().state(), _updateDismissed, _texts);
    view.systemCard = systemCardText(_app.systemMessage().state());
    view.remoteFolder = remoteFolderShown(status);
    view.floating = floatingButton(_app).state();
    view.backAllowed = !view.status.tunnelUp;
    publish(std::move(view));
}

void HomeViewModel::show(const QString& text)
{
    if (_hooks.showSnackBar)
        _hooks.showSnackBar(text);
}

QCoro::Task<void> HomeViewModel::connect()
{
    QPointer<HomeViewModel> self(this);
    const AppLocalizations& texts = _texts;
    const Hooks hooks = _hooks;
    FlagNotifier& busy = _app.vpnFlags().vpnBusy();
    // Cleared on every way out, also when showing the snack bar throws.
    const auto clearBusy = qScopeGuard([&busy] { busy.set(false); });
    busy.set(true);
    std::optional<QString> message;
    std::optional<QString> owner;
    try {
        auto connecting = hooks.vpn.connectFresh();
        co_await std::move(connecting);
    } catch (const VpnOwnedByOtherAccount& owned) {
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
        if (!self)
            co_return;
        HomeQuestions* questions = &_questions;
        try {
            auto handing = handoffVpn(
                _app.core().routing().listAccountSlots(), *owner,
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
    if (message && hooks.showSnackBar)
        hooks.showSnackBar(*message);
}

QCoro::Task<void> HomeViewModel::disconnect()
{
    auto stopping = _hooks.vpn.disconnect();
    co_await std::move(stopping);
}

void HomeViewModel::cancelConnecting()
{
    _app.vpnFlags().vpnBusy().set(false);
    ErrorReporter::runDetached(_hooks.vpn.disconnect());
}

QCoro::Task<void> HomeViewModel::repair()
{
    if (_refreshBusy)
        co_return;
    QPointer<HomeViewModel> self(this);
    _refreshBusy = true;
    rebuild();
    bool repaired = false;
    try {
        auto repairing = _app.graph().vpnController().repairConnection();
        repaired = co_await std::move(repairing);
    } catch (const std::exception& error) {
        qCInfo(lcApp, "repair failed: %s", error.what());
    }
    if (!self)
        co_return;
    _refreshBusy = false;
    rebuild();
    show(repaired ? _texts.homeRepairing() : _texts.homeRepairFailed());
}

QCoro::Task<void> HomeViewModel::rotate()
{
    if (_refreshBusy)
        co_return;
    QPointer<HomeViewModel> self(this);
    show(_texts.homeSearchingServer());
    auto rotating = rotateDefaultServer(_app.graph().vpnController(), _app.core().serverList());
    const QString text = co_await std::move(rotating);
    if (!self)
        co_return;
    if (_hooks.hideSnackBar)
        _hooks.hideSnackBar();
    show(text);
}

QCoro::Task<void> HomeViewModel::startUpdate()
{
    const UpdateCheck check = _app.graph().updateCheck().state();
    if (!check.info)
        co_return;
    QPointer<HomeViewModel> self(this);
    const UpdateInfo& info = *check.info;
    auto starting = _app.graph().vpnChannel().downloadAndInstall(info.url, info.versionName, info.size, info.sha256);
    const QString answer = co_await std::move(starting);
    if (!self)
        co_return;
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
    _updateDismissed = true;
    rebuild();
}

QCoro::Task<void> HomeViewModel::toggleFloating()
{
    auto toggling = floatingButton(_app).toggle();
    co_await std::move(toggling);
}

bool HomeViewModel::handleBack()
{
    if (state().backAllowed)
        return false;
    ErrorReporter::runDetached(_app.graph().vpnChannel().moveToBackground());
    return true;
}

} // namespace orbvane
