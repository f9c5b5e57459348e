/*
 * Compares the running version with the published release and publishes the outcome to watchers.
 * refresh() asks the channel for the version, then the service for the manifest; once answer() has
 * fixed a result, later refreshes repeat it without asking either.
 */
#include "core/network/update_check_notifier.h"

#include "core/network/update_service.h"
#include "core/network/version_order.h"
#include "core/storage/routing_repository.h"
#include "core/vpn/vpn_platform_channel.h"

namespace orbvane {

UpdateCheckNotifier::UpdateCheckNotifier(UpdateService& service, RoutingRepository& routing,
                                         VpnPlatformChannel& channel, QObject* parent)
    : ValueNotifier<UpdateCheck>(UpdateCheck::noUpdate(), parent), _service(service), _routing(routing),
      _channel(channel)
{
}

QCoro::Task<UpdateCheck> UpdateCheckNotifier::refresh()
{
    if (_answered) {
        publish(*_answered);
        co_return *_answered;
    }
    // Read before the first suspension, so a switch of channel during the wait counts from the
    // next refresh.
    const bool beta = _routing.isBetaChannel();
    auto askingVersion = _channel.appVersion();
    const AppVersionInfo current = co_await askingVersion;
    auto fetching = _service.fetchLatest(beta);
    const std::optional<UpdateInfo> info = co_await fetching;
    UpdateCheck check = UpdateCheck::noUpdate();
    // A blank version on either side compares as not newer, which leaves "no update".
    if (info && isNewerVersion(info->versionName, current.name))
        check = UpdateCheck{.hasUpdate = true, .info = info};
    publish(check);
    co_return check;
}

void UpdateCheckNotifier::answer(UpdateCheck check)
{
    // Copied first, because the next line moves check away.
    _answered = check;
    publish(std::move(check));
}

} // namespace orbvane
