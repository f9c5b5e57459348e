#pragma once

#include "core/vpn/vpn_state.h"
#include "features/shell/shell_destination.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace orbvane {

class AppLocalizations;
class AppRouter;
class ResetTickNotifier;
struct AppBackHandlerSlot;

// What the shell does, without its widgets: the seven tabs, which one the
// location selects, where a swipe goes, how a tab is chosen and what Back
// does.
class ShellModel {
public:
    // The window widths from which the rail replaces the bottom bar, and
    // from which the rail shows its labels beside the icons.
    static constexpr int kRailWidth = 720;
    static constexpr int kExtendedRailWidth = 1100;
    // Slower horizontal swipes than this (logical pixels per second) are
    // not tab changes.
    static constexpr double kMinSwipeSpeed = 250;

    struct Hooks {
        // Closes dialogs, sheets and pages pushed over the shell.
        std::function<void()> closeOverlays;
        // The VPN's latest state, none before the first report.
        std::function<std::optional<VpnState>()> vpnState;
        // Asks the runner to hide the app.
        std::function<void()> moveToBackground;
        // Closes the app's window as its own close button does (to the
        // tray where the status item is on): on a desktop the system's
        // request to close the app at the root of its pages closes the
        // window, never the app with its tunnel, file server and sync.
        std::function<void()> closeWindow;
    };

    ShellModel(AppRouter& router, ResetTickNotifier& folderBrowserResetTick, AppBackHandlerSlot& backHandler,
               Hooks hooks);

    // The tabs in their fixed order; none is ever hidden.
    static QList<ShellDestination> destinationsFor(const AppLocalizations& texts);
    // The tab a location selects: the servers, logs, routing and split
    // tunnelling pages keep the settings tab, any page without a tab of its
    // own keeps home.
    static int selectedIndex(const QString& location, const QList<ShellDestination>& destinations);
    // The tab path a horizontal swipe at VELOCITY (positive: rightwards)
    // goes to from SELECTED; none for a slow swipe, past either end, or
    // onto the account tab.
    static std::optional<QString> swipeTarget(int selected, std::optional<double> velocity,
                                              const QList<ShellDestination>& destinations);

    // The one way the shell changes tabs: closes what lies over the shell,
    // restarts the file manager when its tab is chosen, then navigates.
    void goTo(const QString& path);
    // Back: the page's own handler first; then home; on home, hides the app
    // while the VPN is up and closes its window otherwise.
    void handleBack();

private:
    AppRouter& _router;
    ResetTickNotifier& _folderBrowserResetTick;
    AppBackHandlerSlot& _backHandler;
    Hooks _hooks;
};

} // namespace orbvane
