/*
 * Tells special server ids from concrete ones by their form and decides whether a saved choice
 * still has a server behind it. An absent id belongs to no kind and is not unavailable.
 */
#include "core/vpn/server_ids.h"

#include "core/vpn/auto_scope.h"

namespace orbvane {

bool isAutoServerId(const std::optional<QString>& id)
{
    return id && (autoScopeOfId(id).has_value());
}

bool isGroupServerId(const std::optional<QString>& id)
{
    return id && id->startsWith(QLatin1String(kGroupServerIdPrefix));
}

bool isAutoOrGroupServerId(const std::optional<QString>& id)
{
    return isAutoServerId(id) || isGroupServerId(id);
}

std::optional<QString> groupOfServerId(const std::optional<QString>& id)
{
    if (!isGroupServerId(id))
        return std::nullopt;
    return id->mid(int(qstrlen(kGroupServerIdPrefix)));
}

bool isUnavailableManagedSelection(const std::optional<QString>& id, const QSet<QString>& managedIds,
                                   const QMap<QString, QString>& groups)
{
    if (!id)
        return false;
    if (id->startsWith(QLatin1String(kManagedServerIdPrefix)))
        return !managedIds.contains(*id);
    // One managed server in the group is enough. A server without an entry counts as having an
    // empty group name, so a bare "__group__:" matches it.
    if (const auto group = groupOfServerId(id)) {
        for (const QString& managed : managedIds) {
            if (groups.value(managed) == *group)
                return false;
        }
        return true;
    }
    return false;
}

} // namespace orbvane
