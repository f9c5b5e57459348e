/*
 * Forwards reports to the watchers' callbacks; an unset one is skipped, as calling an empty
 * std::function throws.
 */
#include "features/tray/tray_hooks.h"

namespace orbvane {

void TrayHooks::operation(const QString& name, const QVariantMap& arguments) const
{
    if (onOperation)
        onOperation(name, arguments);
}

void TrayHooks::notice(const QString& key, const QString& where) const
{
    if (onNotice)
        onNotice(key, where);
}

} // namespace orbvane
