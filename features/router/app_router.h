#pragma once

#include "features/router/route_match.h"

#include <QObject>
#include <QString>

namespace orbvane {

// The app's router: the one current location, which the shell shows.
// Starts at "/"; every navigation replaces the location (there is no stack
// of pages under the shell).
class AppRouter : public QObject {
    Q_OBJECT
public:
    explicit AppRouter(QObject* parent = nullptr);

    // The whole location, with its query.
    const QString& location() const { return _location; }
    const RouteMatch& match() const { return _match; }

    // Goes to LOCATION; a location that no route opens is refused (logged,
    // nothing changes) and answers false.
    bool go(const QString& location);

signals:
    void locationChanged();

private:
    QString _location;
    RouteMatch _match;
};

} // namespace orbvane
