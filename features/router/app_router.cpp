/*
 * Keeps the location and its match in step, replacing both only after the route table has accepted
 * the new location.
 */
#include "features/router/app_router.h"

#include "core/util/log_categories.h"

namespace orbvane {

// The match is dereferenced unchecked, so the route table must keep an entry for "/".
AppRouter::AppRouter(QObject* parent)
    : QObject(parent), _location(QStringLiteral("/")), _match(*matchLocation(_location))
{
}

bool AppRouter::go(const QString& location)
{
    auto match = matchLocation(location);
    if (!match) {
        qCWarning(lcApp, "no page for the location %s", qPrintable(location));
        return false;
    }
    _location = location;
    _match = std::move(*match);
    emit locationChanged();
    return true;
}

} // namespace orbvane
