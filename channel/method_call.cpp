/*
 * Looks up one named argument, treating arguments that are not a map as empty.
 */
#include "channel/method_call.h"

#include <QVariantMap>

namespace orbvane {

QVariant MethodCall::argument(const QString& key) const
{
    if (arguments.metaType().id() != QMetaType::QVariantMap)
        return {};
    return arguments.toMap().value(key);
}

} // namespace orbvane
