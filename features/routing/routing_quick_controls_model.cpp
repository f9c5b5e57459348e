/*
 * Gathers the routing notifiers, the account record and the installed list into one
 * RoutingQuickControlsView, and runs the work behind a pick or a closed sheet. A change in a
 * watched source calls rebuild(), which reads all inputs afresh and publishes a whole new view.
 * Picks do not touch the view themselves: they go through the shared steps, and what they store
 * comes back as a notifier's change. Failures of that work become a log record and a text for the
 * user instead of an exception.
 */
#include "features/routing/routing_quick_controls_model.h"

#include "core/app/account_records.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/non_foreign_server_ids_notifier.h"
#include "core/routing/ru_apps_bypass_notifier.h"
#include "core/routing/ru_domains_notifier.h"
#include "core/routing/ru_route_target_notifier.h"
#include "core/routing/ru_server_ids_notifier.h"
#include "core/routing/server_groups_notifier.h"
#include "core/routing/whitelist_server_ids_notifier.h"
#include "core/vpn/server_liveness_notifier.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_owned_by_other_account.h"
#include "features/container/app_container.h"
#include "features/routing/ru_list_summary.h"
#include "theme/app_theme.h"

#include <exception>

namespace orbvane {
namespace {

// A routing value that cannot be read shows as its empty value: the block
// stays usable, and a pick stores a readable one again.
template <typename Notifier, typename T>
T readOr(const Notifier& notifier, T otherwise)
{
    try {
        return notifier.state();
    } catch (const std::exception&) {
        return otherwise;
    }
}

bool isAdminView(AppContainer& container)
{
    const auto& account = container.accounts().activeAccount().state();
    // The order of the tests matters, as each guards the next access: no error, a value present,
    // an account inside that value. A record that is loading, failed or empty gives the ordinary
    // view.
    return !account.hasError() && account.value() && *account.value() && (*account.value())->isAdmin;
}

// Turns the outcome of STEPS into a snack bar's text, or nullopt on success. It uses only its
// parameters, never the model, so it can finish after the model is gone; REPORTER has to live that
// long. Exceptions not derived from either handled type pass on to the awaiting caller.
QCoro::Task<std::optional<QString>> reportFailure(QCoro::Task<void> steps, ErrorReporter& reporter,
                                                  AppLocalizations texts, QString where)
{
    try {
        co_await std::move(steps);
    } catch (const VpnOwnedByOtherAccount& error) {
        reporter.record(QStringLiteral("VpnOwnedByOtherAccount"), error.message(), std::nullopt, where);
        co_return texts.homeVpnBusyOtherAccount();
    } catch (const std::exception& error) {
        reporter.record(QStringLiteral("Exception"), QString::fromUtf8(error.what()), std::nullopt, where);
        co_return texts.serversConnectFailed();
    }
    co_return std::nullopt;
}

// The coroutine's frame owns a share of STEPS and its own copy of ID, so both last through the
// await even when the model is destroyed meanwhile.
QCoro::Task<void> runPick(std::shared_ptr<RoutingPickSteps> steps, RoutingQuickControlsModel::Picker which, QString id)
{
    auto picking = which == RoutingQuickControlsModel::Picker::main ? applyDefaultServerPick(*steps, id)
                                                                    : applyRuTargetPick(*steps, id);
    co_await std::move(picking);
}

QCoro::Task<void> runReapply(std::shared_ptr<RoutingPickSteps> steps)
{
    auto reapplying = steps->reapplyIfActive();
    co_await std::move(reapplying);
}

} // namespace

RoutingQuickControlsModel::RoutingQuickControlsModel(AppContainer& container, AppLocalizations texts,
                                                     std::unique_ptr<RoutingPickSteps> steps, QObject* parent)
    : ValueNotifier<RoutingQuickControlsView>({}, parent), _container(container), _texts(std::move(texts)),
      _steps(steps ? std::move(steps) : std::make_unique<ContainerPickSteps>(container)),
      _installedApps(makeRuAppsInstalledList(container.graph().vpnChannel()))
{
    // Whatever rebuild() reads has to be in this list; a source left out would leave the view
    // stale until another one changed. The installed list is created in the initializers above,
    // since both this list and the first rebuild() need it.
    const QList<NotifierBase*> watched{&container.core().serverList(),           &container.graph().defaultServerId(),
                                       &container.graph().ruRouteTarget(),       &container.graph().ruServerIds(),
                                       &container.graph().nonForeignServerIds(), &container.graph().serverGroups(),
                                       &container.core().serverLiveness(),       &container.accounts().activeAccount(),
                                       &container.graph().whitelistServerIds(),  &container.graph().ruAppsBypass(),
                                       &container.graph().ruDomains(),           _installedApps.get()};
    for (NotifierBase* notifier : watched)
        connect(notifier, &NotifierBase::changed, this, &RoutingQuickControlsModel::rebuild);
    rebuild();
}

RoutingQuickControlsModel::~RoutingQuickControlsModel() = default;

void RoutingQuickControlsModel::rebuild()
{
    AppContainer& c = _container;
    ServerPickerInput main;
    main.servers = readOr(c.core().serverList(), ServerList());
    main.deadIds = QSet<QString>(c.core().serverLiveness().state().begin(), c.core().serverLiveness().state().end());
    main.adminView = isAdminView(c);
    main.ruIds = readOr(c.graph().ruServerIds(), QSet<QString>());
    main.groups = readOr(c.graph().serverGroups(), QMap<QString, QString>());

    // Copied at this point on purpose: the RU picker shares the servers, dead ids, groups and
    // admin flag, but not the whitelist section and selection that main gets below. Copying later
    // would show the whitelist section in both pickers.
    ServerPickerInput ru = main;
    main.selectedId = readOr(c.graph().defaultServerId(), std::optional<QString>());
    main.showWhitelistSection = true;
    main.whitelistIds = readOr(c.graph().whitelistServerIds(), QSet<QString>());
    ru.selectedId = readOr(c.graph().ruRouteTarget(), QString());
    ru.accent = AppTheme::russianRoutingColor;

    RoutingQuickControlsView view;
    // The labels are computed before the inputs are moved into the view; afterwards main and ru no
    // longer hold their contents.
    view.mainLabel = ServerPickerModel(main, _texts).buttonLabel();
    view.ruLabel = ServerPickerModel(ru, _texts).buttonLabel();
    view.main = std::move(main);
    view.ru = std::move(ru);
    view.appsSummary =
        ruAppsSummary(readOr(c.graph().ruAppsBypass(), QStringList()), _installedApps->state().value(), _texts);
    view.sitesSummary = ruSitesSummary(readOr(c.graph().ruDomains(), QStringList()), _texts);
    publish(std::move(view));
}

ServerPickerModel RoutingQuickControlsModel::picker(Picker which) const
{
    // A snapshot built from the last published view. It does not follow later changes, so a caller
    // has to ask again after each one.
    return ServerPickerModel(which == Picker::main ? state().main : state().ru, _texts);
}

QCoro::Task<std::optional<QString>> RoutingQuickControlsModel::pick(Picker which, QString id)
{
    // An exception inside runPick() is kept in its task and thrown again where reportFailure()
    // awaits it, so it ends up in the handlers there. The last argument tells the log which picker
    // was used.
    return reportFailure(runPick(_steps, which, std::move(id)), _container.errorReporter(), _texts,
                         which == Picker::main ? QStringLiteral("ServerPicker.applyDefaultServerPick")
                                               : QStringLiteral("ServerPicker.ruTargetPick"));
}

QCoro::Task<std::optional<QString>> RoutingQuickControlsModel::sheetClosed()
{
    return reportFailure(runReapply(_steps), _container.errorReporter(), _texts,
                         QStringLiteral("RoutingQuickControls.reapplyIfActive"));
}

} // namespace orbvane
