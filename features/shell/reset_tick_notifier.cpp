/*
 * Publishes the current count plus one on each advance.
 */
#include "features/shell/reset_tick_notifier.h"

namespace orbvane {

ResetTickNotifier::ResetTickNotifier(QObject* parent) : ValueNotifier(0, parent) {}

void ResetTickNotifier::advance()
{
    publish(state() + 1);
}

} // namespace orbvane
