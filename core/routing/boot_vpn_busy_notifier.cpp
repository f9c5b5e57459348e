/*
 * Starts as not busy and publishes whatever flag the caller sets.
 */
#include "core/routing/boot_vpn_busy_notifier.h"

namespace orbvane {

BootVpnBusyNotifier::BootVpnBusyNotifier(QObject* parent) : ValueNotifier(false, parent) {}

void BootVpnBusyNotifier::set(bool busy)
{
    publish(busy);
}

} // namespace orbvane
