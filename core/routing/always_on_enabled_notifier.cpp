/*
 * Holds a constant true: refresh publishes the same value the constructor set.
 */
#include "core/routing/always_on_enabled_notifier.h"

namespace orbvane {

AlwaysOnEnabledNotifier::AlwaysOnEnabledNotifier(QObject* parent) : ValueNotifier(true, parent) {}

void AlwaysOnEnabledNotifier::refresh()
{
    publish(true);
}

} // namespace orbvane
