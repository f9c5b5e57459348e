/*
 * Holds the route table and resolves a location against it. A location is cut at its first "?";
 * the path is compared with each pattern in table order, and the query is parsed only for the
 * route that matches. The resulting RouteMatch points back into the table, where its user finds
 * the title and the screen factory. A new page needs an entry here, and its place in the list
 * matters once two patterns can match the same path.
 */
#include "features/router/route_match.h"

#include "features/account/confirm_login_screen.h"
#include "features/account/premium_screen.h"
#include "features/account/reset_password_screen.h"
#include "features/filebrowser/folder_browser_screen.h"
#include "features/fileserver/ignore_rules_screen.h"
#include "features/home/home_screen.h"
#include "features/mocklocation/mock_location_screen.h"
#include "features/myserver/my_server_screen.h"
#include "features/routing/quick_settings_screen.h"
#include "features/routing/routing_screen.h"
#include "features/routing/split_tunnel_screen.h"
#include "features/security/app_lock_settings_screen.h"
#include "features/servers/add_server_screen.h"
#include "features/servers/edit_server_screen.h"
#include "features/servers/server_list_screen.h"
#include "features/settings/logs_screen.h"
#include "features/settings/settings_screen.h"
#include "features/webdavclient/webdav_client_screen.h"

#include <QUrl>
#include <QUrlQuery>

namespace orbvane {
namespace {

// Compares segment by segment and collects the ":name" segments, or gives none at the first
// mismatch. Literal segments are compared as written, case-sensitive and without percent-decoding.
std::optional<QMap<QString, QString>> matchPattern(const QString& pattern, const QString& path)
{
    const QStringList wanted = pattern.split(QLatin1Char('/'));
    const QStringList given = path.split(QLatin1Char('/'));
    // "/servers/edit/x" splits into four pieces, the first one empty, as does its pattern. A
    // trailing slash adds a piece, so "/servers/" has three against the two of "/servers" and does
    // not match.
    if (wanted.size() != given.size())
        return std::nullopt;
    QMap<QString, QString> parameters;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (wanted[i].startsWith(QLatin1Char(':'))) {
            if (given[i].isEmpty())
                return std::nullopt;
            // Decoding comes after the split, so an escaped slash stays inside its segment:
            // "a%2Fb" arrives as the one id "a/b".
            parameters.insert(wanted[i].mid(1), QUrl::fromPercentEncoding(given[i].toUtf8()));
        } else if (wanted[i] != given[i]) {
            return std::nullopt;
        }
    }
    return parameters;
}

// Decodes the names and values of a query. A "+" stays a plus here, unlike in a form field;
// deepLinkLocation writes a blank as "%20", so a token's blanks come back intact.
QMap<QString, QString> queryParameters(const QString& query)
{
    QMap<QString, QString> parameters;
    for (const auto& [name, value] : QUrlQuery(query).queryItems(QUrl::FullyDecoded)) {
        // The first of several equal names wins: "a=1&a=2" gives "1".
        if (!parameters.contains(name))
            parameters.insert(name, value);
    }
    return parameters;
}

} // namespace

// Built once, on the first call, and never changed afterwards, so pointers to its entries stay
// valid while the program runs.
const QList<AppRoute>& appRoutes()
{
    using L = AppLocalizations;
    // Titles are pointers to catalogue methods, so the table holds no translated text and each use
    // asks the catalogue anew. "/confirm-login" and "/confirm-contact" share a factory and a
    // title; the match handed to the factory is what tells them apart.
    static const QList<AppRoute> routes{
        {QStringLiteral("/"), QStringLiteral("HomeScreen"), &L::navHome, &HomeScreen::create},
        {QStringLiteral("/quick-settings"), QStringLiteral("QuickSettingsScreen"), &L::quickSettingsTitle,
         &QuickSettingsScreen::create},
        {QStringLiteral("/servers"), QStringLiteral("ServerListScreen"), &L::serversTitle, &ServerListScreen::create},
        {QStringLiteral("/servers/add"), QStringLiteral("AddServerScreen"), &L::serversAddTitle,
         &AddServerScreen::create},
        {QStringLiteral("/servers/edit/:id"), QStringLiteral("EditServerScreen"), &L::serversEditTitle,
         &EditServerScreen::create},
        {QStringLiteral("/routing"), QStringLiteral("RoutingScreen"), &L::routingTitle, &RoutingScreen::create},
        {QStringLiteral("/split-tunneling"), QStringLiteral("SplitTunnelScreen"), &L::miscSplitTunnelTitle,
         &SplitTunnelScreen::create},
        {QStringLiteral("/settings"), QStringLiteral("SettingsScreen"), &L::settingsTitle, &SettingsScreen::create},
        {QStringLiteral("/app-lock"), QStringLiteral("AppLockSettingsScreen"), &L::privLockCaption,
         [](const ScreenContext& c, const RouteMatch& m) -> Screen* { return new AppLockSettingsScreen(c, m); }},
        {QStringLiteral("/ignore-rules"), QStringLiteral("IgnoreRulesScreen"), &L::fsIgnoreRules,
         &IgnoreRulesScreen::create},
        {QStringLiteral("/premium"), QStringLiteral("PremiumScreen"), &L::premiumTitle, &PremiumScreen::create},
        {QStringLiteral("/reset-password"), QStringLiteral("ResetPasswordScreen"), &L::familyResetTitle,
         &ResetPasswordScreen::create},
        {QStringLiteral("/confirm-login"), QStringLiteral("ConfirmLoginScreen"), &L::familyConfirmLoginTitle,
         &ConfirmLoginScreen::create},
        {QStringLiteral("/confirm-contact"), QStringLiteral("ConfirmLoginScreen"), &L::familyConfirmLoginTitle,
         &ConfirmLoginScreen::create},
        {QStringLiteral("/logs"), QStringLiteral("LogsScreen"), &L::miscLogsTitle, &LogsScreen::create},
        {QStringLiteral("/folder-browser"), QStringLiteral("FolderBrowserScreen"), &L::fsFolderTitle,
         &FolderBrowserScreen::create},
        {QStringLiteral("/webdav-client"), QStringLiteral("WebDavClientScreen"), &L::wcTitle,
         &WebDavClientScreen::create},
        {QStringLiteral("/mock-location"), QStringLiteral("MockLocationScreen"), &L::miscMockLocationTitle,
         &createMockLocationScreen},
        {QStringLiteral("/my-server"), QStringLiteral("MyServerScreen"), &L::navMyServer, &MyServerScreen::create},
    };
    return routes;
}

std::optional<RouteMatch> matchLocation(const QString& location)
{
    const qsizetype queryStart = location.indexOf(QLatin1Char('?'));
    // Without a "?" the index is -1, and left() then returns the whole location.
    const QString path = location.left(queryStart);
    const QString query = queryStart < 0 ? QString() : location.mid(queryStart + 1);
    for (const AppRoute& route : appRoutes()) {
        // The first match wins, so a pattern such as "/servers/:id" would have to stand after
        // "/servers/add" or it would take that path.
        if (auto parameters = matchPattern(route.pattern, path))
            return RouteMatch{&route, path, std::move(*parameters), queryParameters(query)};
    }
    return std::nullopt;
}

} // namespace orbvane
