/*
 * Supplies RunnerFlagNotifier with the stored starting value and the two steps its set() runs.
 * Both lambdas hold references and run on later calls, so the repository and the channel must
 * outlive the notifier.
 */
#include "features/preferences/launch_minimized_notifier.h"

#include "core/storage/routing_repository.h"
#include "core/vpn/vpn_platform_channel.h"

namespace orbvane {

LaunchMinimizedNotifier::LaunchMinimizedNotifier(RoutingRepository& repository, VpnPlatformChannel& channel,
                                                 QObject* parent)
    : RunnerFlagNotifier(
          repository.getLaunchMinimized(), [&repository](bool value) { return repository.setLaunchMinimized(value); },
          [&channel](bool value) { return channel.setLaunchMinimized(value); }, parent)
{
}

} // namespace orbvane
