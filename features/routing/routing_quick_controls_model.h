#pragma once

#include "core/util/value_notifier.h"
#include "features/routing/routing_pick_steps.h"
#include "features/routing/ru_apps_installed_list.h"
#include "features/routing/server_picker_model.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace orbvane {

class DefaultServerNotifier;
class ErrorReporter;
class NonForeignServerIdsNotifier;
class RuAppsBypassNotifier;
class RuDomainsNotifier;
class RuRouteTargetNotifier;
class RuServerIdsNotifier;
class ServerGroupsNotifier;
class ServerLivenessNotifier;
class ServersNotifier;
class VpnController;
class VpnPlatformChannel;
class WhitelistServerIdsNotifier;
struct BillingAccount;

// What the routing block shows: the two pickers as built now, and the two
// list summaries.
struct RoutingQuickControlsView {
    ServerPickerInput main;
    ServerPickerInput ru;
    QString mainLabel;
    QString ruLabel;
    QString appsSummary;
    QString sitesSummary;

    friend bool operator==(const RoutingQuickControlsView&, const RoutingQuickControlsView&) = default;
};

// What the routing block's model reads and drives: the routing notifiers
// and the account the pickers and summaries are built from, the runner's
// channel its installed list reads, the VPN controller its picks re-apply
// through and the error log a failed pick goes to.
struct RoutingQuickControlsModelDeps {
    ServersNotifier& serverList;
    DefaultServerNotifier& defaultServerId;
    RuRouteTargetNotifier& ruRouteTarget;
    RuServerIdsNotifier& ruServerIds;
    NonForeignServerIdsNotifier& nonForeignServerIds;
    ServerGroupsNotifier& serverGroups;
    ServerLivenessNotifier& serverLiveness;
    WhitelistServerIdsNotifier& whitelistServerIds;
    RuAppsBypassNotifier& ruAppsBypass;
    RuDomainsNotifier& ruDomains;
    // The active slot's account record: an admin sees more in the pickers.
    FutureProvider<std::optional<BillingAccount>>& activeAccount;
    VpnPlatformChannel& vpnChannel;
    VpnController& vpn;
    ErrorReporter& errorReporter;
};

// The logic of the routing block (two pickers, the Russian apps and sites
// sections) without widgets. It keeps no state of its own: it is rebuilt
// from the routing notifiers whenever one of them publishes.
// A pick or a sheet's close runs its steps; a failure there is recorded
// with the error reporter and answered as a snack bar's text, while the
// stored choice stays. Lives on the event loop.
class RoutingQuickControlsModel : public ValueNotifier<RoutingQuickControlsView> {
public:
    enum class Picker { main, ru };

    // STEPS: what a pick runs; none: the app's (AppPickSteps over DEPS).
    RoutingQuickControlsModel(RoutingQuickControlsModelDeps deps, AppLocalizations texts,
                              std::unique_ptr<RoutingPickSteps> steps = nullptr, QObject* parent = nullptr);
    ~RoutingQuickControlsModel() override;

    ServerPickerModel picker(Picker which) const;
    // The Russian apps section's own list of installed applications.
    RuAppsInstalledList& installedApps() { return *_installedApps; }

    // The picker's change: none on success, else the snack bar's text.
    QCoro::Task<std::optional<QString>> pick(Picker which, QString id);
    // After a Russian list's sheet closed, with or without a change.
    QCoro::Task<std::optional<QString>> sheetClosed();

private:
    void rebuild();

    RoutingQuickControlsModelDeps _deps;
    AppLocalizations _texts;
    // Shared with the picks that run, which may outlive the model.
    std::shared_ptr<RoutingPickSteps> _steps;
    std::unique_ptr<RuAppsInstalledList> _installedApps;
};

} // namespace orbvane
