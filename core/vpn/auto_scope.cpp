/*
 * Matches the reserved ids exactly, case included; an absent id and an ordinary one both give
 * none, so the result does not tell them apart.
 */
#include "core/vpn/auto_scope.h"

namespace orbvane {

std::optional<AutoScope> autoScopeOfId(const std::optional<QString>& id)
{
    if (!id)
        return std::nullopt;
    if (*id == QLatin1String("__auto__") || *id == QLatin1String("__auto_foreign__"))
        return AutoScope::foreign;
    if (*id == QLatin1String("__auto_all__"))
        return AutoScope::all;
    if (*id == QLatin1String("__auto_ru__"))
        return AutoScope::russia;
    return std::nullopt;
}

} // namespace orbvane
