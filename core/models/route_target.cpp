/*
 * Pairs route choices with their stored names by position, so reordering the list or the enum
 * alone would mislabel stored values.
 */
#include "core/models/route_target.h"

namespace orbvane {

const QStringList& enumNames(RouteTarget)
{
    static const QStringList list{QStringLiteral("server"), QStringLiteral("direct"), QStringLiteral("block"),
                                  QStringLiteral("useDefault")};
    return list;
}

QString toString(RouteTarget target)
{
    return QStringLiteral("RouteTarget.") + enumNames(target).at(int(target));
}

} // namespace orbvane
