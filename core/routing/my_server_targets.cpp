/*
 * Decides which servers an automatic pick may use and which target the own-server screen
 * preselects. Both functions work on their arguments alone.
 */
#include "core/routing/my_server_targets.h"

#include "core/models/json_conversion_error.h"

namespace orbvane {

ServerList serversForMyServerMode(const std::optional<QString>& homeRouteServerId,
                                  const std::optional<QString>& defaultServerId, const QStringList& myServerIds,
                                  const ServerList& servers)
{
    // An unset default also differs from the literal, so the list is filtered only for
    // "__auto_foreign__" without a home route.
    if (defaultServerId != QLatin1String("__auto_foreign__") || homeRouteServerId)
        return servers;
    ServerList kept;
    for (const auto& server : servers) {
        if (!myServerIds.contains(serverId(server)))
            kept.append(server);
    }
    return kept;
}

QString myServerPickerDefaultTarget(const std::optional<QString>& homeRouteServerId,
                                    const std::optional<QString>& defaultServerId, const QStringList& ownServerIds)
{
    // Checked first because first() below needs a non-empty list.
    if (ownServerIds.isEmpty())
        throw ArgumentError(QStringLiteral("must not be empty"));
    // An own default wins, then an own home route. With own servers a and b and default x, home
    // route b gives b; without a home route the result is "__auto_foreign__", and with no default
    // either it is a.
    if (defaultServerId && ownServerIds.contains(*defaultServerId))
        return *defaultServerId;
    if (homeRouteServerId && ownServerIds.contains(*homeRouteServerId))
        return *homeRouteServerId;
    if (!defaultServerId)
        return ownServerIds.first();
    return QStringLiteral("__auto_foreign__");
}

} // namespace orbvane
