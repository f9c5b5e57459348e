/*
 * Formats the answer of an update check as one line of text, printing "null" when it carries no
 * release.
 */
#include "core/network/update_check.h"

namespace orbvane {

QString UpdateCheck::toString() const
{
    return QStringLiteral("UpdateCheck(hasUpdate: %1, info: %2)")
        .arg(hasUpdate ? QStringLiteral("true") : QStringLiteral("false"),
             info ? info->toString() : QStringLiteral("null"));
}

} // namespace orbvane
