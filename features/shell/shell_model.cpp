/*
 * Turns locations, swipes and Back into tab choices without touching widgets. The static lookups
 * map a location to a tab index and a swipe to a tab path, both against the list from
 * destinationsFor, whose order gives the indexes. Navigation goes through goTo, which handleBack
 * also uses unless the page's handler consumes the press or the location is already home; from
 * home it leaves the app through the hooks instead.
 */
#include "features/shell/shell_model.h"

#include "features/router/app_router.h"
#include "features/shell/app_back_handler_slot.h"
#include "features/shell/reset_tick_notifier.h"
#include "l10n/app_localizations.h"

#include <cmath>

namespace orbvane {
namespace {

const QString kHome = QStringLiteral("/");
const QString kAccount = QStringLiteral("/premium");
const QString kFolderBrowser = QStringLiteral("/folder-browser");
const QString kSettings = QStringLiteral("/settings");

// The first location prefix that matches names the tab path.
QString tabPathOf(const QString& location)
{
    // Matching is by plain prefix: "/servers/12" gives the settings tab. A new rule whose path
    // extends an existing prefix must stand above it, or it is never reached.
    static const QList<std::pair<QString, QString>> rules{
        {kAccount, kAccount},
        {QStringLiteral("/quick-settings"), QStringLiteral("/quick-settings")},
        {kFolderBrowser, kFolderBrowser},
        {QStringLiteral("/webdav-client"), QStringLiteral("/webdav-client")},
        {QStringLiteral("/my-server"), QStringLiteral("/my-server")},
        {QStringLiteral("/mock-location"), QStringLiteral("/mock-location")},
        {QStringLiteral("/split-tunneling"), kSettings},
        {QStringLiteral("/routing"), kSettings},
        {kSettings, kSettings},
        {QStringLiteral("/logs"), kSettings},
        {QStringLiteral("/servers"), kSettings},
    };
    for (const auto& [prefix, tab] : rules) {
        if (location.startsWith(prefix))
            return tab;
    }
    return kHome;
}

qsizetype indexOfPath(const QList<ShellDestination>& destinations, const QString& path)
{
    for (qsizetype i = 0; i < destinations.size(); ++i) {
        if (destinations[i].path == path)
            return i;
    }
    return -1;
}

} // namespace

ShellModel::ShellModel(AppRouter& router, ResetTickNotifier& folderBrowserResetTick, AppBackHandlerSlot& backHandler,
                       Hooks hooks)
    : _router(router), _folderBrowserResetTick(folderBrowserResetTick), _backHandler(backHandler),
      _hooks(std::move(hooks))
{
}

QList<ShellDestination> ShellModel::destinationsFor(const AppLocalizations& texts)
{
    return {
        {ShellIcon::account, texts.navAccount(), kAccount},
        {ShellIcon::home, texts.navHome(), kHome},
        {ShellIcon::folder, texts.fsFolderTitle(), kFolderBrowser},
        {ShellIcon::cloud, texts.wcTitle(), QStringLiteral("/webdav-client")},
        {ShellIcon::tune, texts.navQuickSettings(), QStringLiteral("/quick-settings")},
        {ShellIcon::server, texts.navMyServer(), QStringLiteral("/my-server")},
        {ShellIcon::settings, texts.settingsTitle(), kSettings},
    };
}

int ShellModel::selectedIndex(const QString& location, const QList<ShellDestination>& destinations)
{
    qsizetype index = indexOfPath(destinations, tabPathOf(location));
    // The path "/mock-location" has no tab in destinationsFor, so it ends here, at home, index 1.
    if (index < 0)
        index = indexOfPath(destinations, kHome);
    // With no home tab either, as in an empty list, the result is 0 rather than -1.
    return static_cast<int>(std::max<qsizetype>(index, 0));
}

std::optional<QString> ShellModel::swipeTarget(int selected, std::optional<double> velocity,
                                               const QList<ShellDestination>& destinations)
{
    if (!velocity || std::abs(*velocity) < kMinSwipeSpeed)
        return std::nullopt;
    // Rightward lowers the index: from 2, a velocity of 300 gives 1 and -300 gives 3; from 6, -300
    // gives 7, past the end.
    const int target = *velocity >= 0 ? selected - 1 : selected + 1;
    if (target < 0 || target >= destinations.size() || target == selected)
        return std::nullopt;
    if (destinations[target].path == kAccount)
        return std::nullopt;
    return destinations[target].path;
}

void ShellModel::goTo(const QString& path)
{
    if (_hooks.closeOverlays)
        _hooks.closeOverlays();
    // Advances even when the folder browser is already the location, so choosing its tab again is
    // still noticed.
    if (path == kFolderBrowser)
        _folderBrowserResetTick.advance();
    _router.go(path);
}

void ShellModel::handleBack()
{
    if (_backHandler.handler && _backHandler.handler())
        return;
    // The whole location: "/?tab=x" is not home.
    if (_router.location() != kHome) {
        goTo(kHome);
        return;
    }
    // A missing hook or no report yet counts as not connected, so the window closes.
    const auto state = _hooks.vpnState ? _hooks.vpnState() : std::nullopt;
    if (state == VpnState::connected || state == VpnState::connecting)
        _hooks.moveToBackground();
    else
        _hooks.closeWindow();
}

} // namespace orbvane
