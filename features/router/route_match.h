#pragma once

#include "l10n/app_localizations.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace orbvane {

class Screen;
struct ScreenContext;
struct RouteMatch;

// Builds the screen of a matched route.
using ScreenFactory = Screen* (*)(const ScreenContext& context, const RouteMatch& match);

// One page of the router: its path pattern (a segment ":name" takes a path
// parameter), the screen it shows, that screen's title in the catalogue and
// the factory of the screen: none until the screen is built, when the route
// shows the placeholder page with its title.
struct AppRoute {
    QString pattern;
    QString screen;
    QString (AppLocalizations::*title)() const;
    ScreenFactory factory = nullptr;
};

// A location matched against the route table.
struct RouteMatch {
    const AppRoute* route = nullptr;
    // The location's path, without its query.
    QString path;
    QMap<QString, QString> pathParameters;
    QMap<QString, QString> queryParameters;
};

// The nineteen pages of the app, in the router's order.
const QList<AppRoute>& appRoutes();

// The route a location ("/servers/edit/x", "/confirm-login?token=a%20b")
// opens, or none when no route has that path. A path parameter is never
// empty, so "/servers/edit/" opens nothing.
std::optional<RouteMatch> matchLocation(const QString& location);

} // namespace orbvane
