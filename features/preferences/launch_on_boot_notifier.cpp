/*
 * Binds the launch-on-boot flag to RunnerFlagNotifier's store and runner steps. The repository and
 * the channel are captured by reference and have to outlive the notifier.
 */
#include "features/preferences/launch_on_boot_notifier.h"

#include "core/storage/routing_repository.h"
#include "core/vpn/vpn_platform_channel.h"

namespace orbvane {

LaunchOnBootNotifier::LaunchOnBootNotifier(RoutingRepository& repository, VpnPlatformChannel& channel, QObject* parent)
    : RunnerFlagNotifier(
          repository.getLaunchOnBoot(), [&repository](bool value) { return repository.setLaunchOnBoot(value); },
          [&channel](bool value) { return channel.setLaunchOnBoot(value); }, parent)
{
}

} // namespace orbvane
