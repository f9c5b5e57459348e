/*
 * Starts the flag at false and hands each new value to publish.
 */
#include "core/vpn/flag_notifier.h"

namespace orbvane {

FlagNotifier::FlagNotifier(QObject* parent) : ValueNotifier(false, parent) {}

void FlagNotifier::set(bool value)
{
    publish(value);
}

} // namespace orbvane
