/*
 * Binds the show-notification flag to RunnerFlagNotifier: the repository gives the starting value
 * and stores changes, the channel passes them on. Both are captured by reference and must outlive
 * the notifier.
 */
#include "features/preferences/show_notification_notifier.h"

#include "core/storage/routing_repository.h"
#include "core/vpn/vpn_platform_channel.h"

namespace orbvane {

ShowNotificationNotifier::ShowNotificationNotifier(RoutingRepository& repository, VpnPlatformChannel& channel,
                                                   QObject* parent)
    : RunnerFlagNotifier(
          repository.getShowNotification(), [&repository](bool value) { return repository.setShowNotification(value); },
          [&channel](bool value) { return channel.setShowNotification(value); }, parent)
{
}

} // namespace orbvane
