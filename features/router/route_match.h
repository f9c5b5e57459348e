#pragma once

#include "l10n/app_localizations.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace orbvane {

// One page of the router: its path pattern (a segment ":name" takes a path
// parameter), the screen it shows and that screen's title in the catalogue.
struct AppRoute {
    QString pattern;
    QString screen;
    QString (AppLocalizations::*title)() const;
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
