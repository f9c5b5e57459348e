#pragma once

#include "core/util/value_notifier.h"
#include "features/home/connect_button_model.h"
#include "features/home/home_cards.h"
#include "features/home/home_status.h"
#include "features/home/vpn_operations.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace orbvane {

class ActiveSlotIdNotifier;
class AppLocalizations;
class DefaultServerNotifier;
class FlagNotifier;
class HomeLanSubnetsNotifier;
class HomeQuestions;
class HomeRouteServerIdNotifier;
class QuickButtonNotifier;
class RoutingRepository;
class ServersNotifier;
class SystemMessageNotifier;
class UpdateCheckNotifier;
class VpnController;
class VpnPlatformChannel;
class VpnStatusNotifier;
struct BillingAccount;
template <typename T>
class FutureProvider;

// What the home page's model reads and drives.
struct HomeViewModelDeps {
    VpnController& vpn;
    VpnStatusNotifier& vpnStatus;
    // Set while the connect button's connect or disconnect runs.
    FlagNotifier& vpnBusy;
    // Starts the update and sends the app to the background.
    VpnPlatformChannel& vpnChannel;
    RoutingRepository& routing;
    ServersNotifier& servers;
    DefaultServerNotifier& defaultServerId;
    ActiveSlotIdNotifier& activeSlotId;
    FutureProvider<std::optional<BillingAccount>>& activeAccount;
    UpdateCheckNotifier& updateCheck;
    SystemMessageNotifier& systemMessage;
    HomeRouteServerIdNotifier& homeRouteServerId;
    HomeLanSubnetsNotifier& homeLanSubnets;
    // The active slot's floating VPN button switch.
    QuickButtonNotifier& floatingButton;
};

// What the home screen shows, in the catalogue's words (the status text
// and the connect button's label also under their keys).
struct HomeView {
    HomeStatus status;
    StatusLook look;
    QString statusText;
    bool automatic = false;
    std::optional<QString> selectedId;
    ConnectButtonModel connect{VpnState::disconnected, {}, std::nullopt, false, false};
    QString connectLabel;
    QString hintText;
    // "Account: <name>".
    std::optional<QString> accountLine;
    bool refresh = false;
    bool refreshBusy = false;
    std::optional<DualRoute> dualRoute;
    std::optional<QString> admin;
    std::optional<QString> updateBanner;
    std::optional<QString> systemCard;
    bool remoteFolder = false;
    // The floating VPN button is on.
    bool floating = false;
    bool backAllowed = true;
};

// The home screen without widgets: follows the VPN status, the servers, the
// default server, the active slot, the busy flag, the account record, the
// update check, the system message and the own-server routes, and runs the
// screen's intents. Questions (the tunnel's hand-over, the update's
// progress) go to HomeQuestions; the view gives the snack bar's hooks.
class HomeViewModel : public ValueNotifier<HomeView> {
public:
    struct Hooks {
        // Shows a plain snack bar; may throw (the failure goes on to the
        // caller after the busy flag is cleared).
        std::function<void(const QString& text)> showSnackBar;
        std::function<void()> hideSnackBar;
        // None: the deps' VPN controller.
        VpnOperations vpn;
    };

    HomeViewModel(HomeViewModelDeps deps, const AppLocalizations& texts, HomeQuestions& questions, Hooks hooks,
                  QObject* parent = nullptr);

    // The connect sequence: every failure ends in one snack bar, and the
    // busy flag is cleared on every way out.
    QCoro::Task<void> connect();
    // The connected (or paused) button's tap.
    QCoro::Task<void> disconnect();
    // Clears the busy flag at once, then disconnects without waiting.
    void cancelConnecting();
    // The refresh button's tap: repairs the connection.
    QCoro::Task<void> repair();
    // The refresh button's long press: moves to the next foreign server.
    QCoro::Task<void> rotate();
    // The update banner's "Update" and its close button.
    QCoro::Task<void> startUpdate();
    void dismissUpdate();
    QCoro::Task<void> toggleFloating();
    // Back: refused while the tunnel is up, which sends the app to the
    // background instead. True when Back was taken here.
    bool handleBack();

    // Computes the view again from the current state.
    void rebuild();

private:
    void show(const QString& text);

    HomeViewModelDeps _deps;
    const AppLocalizations& _texts;
    HomeQuestions& _questions;
    Hooks _hooks;
    bool _updateDismissed = false;
    bool _refreshBusy = false;
};

} // namespace orbvane
