/*
 * Changes where the quick buttons live and brings the buttons that depend on it in line. The place
 * goes through storage first, since the notifiers synced afterwards build their lists from the
 * repository and not from this notifier's value.
 */
#include "features/tray/buttons_place_notifier.h"

#include "core/storage/routing_repository.h"
#include "core/util/app_error.h"
#include "core/vpn/vpn_platform_channel.h"
#include "features/tray/folder_launcher_button_notifier.h"
#include "features/tray/quick_button_notifier.h"

namespace orbvane {

const QStringList& ButtonsPlaceNotifier::places()
{
    static const QStringList known{QStringLiteral("float"), QStringLiteral("tray"), QStringLiteral("both")};
    return known;
}

ButtonsPlaceNotifier::ButtonsPlaceNotifier(RoutingRepository& routing, VpnPlatformChannel& channel,
                                           QuickButtonNotifier& floating, FolderLauncherButtonNotifier& folderLauncher,
                                           QObject* parent)
    : ValueNotifier<QString>(routing.getButtonsPlace(), parent), _routing(routing), _channel(channel),
      _floating(floating), _folderLauncher(folderLauncher)
{
}

QCoro::Task<void> ButtonsPlaceNotifier::set(QString place)
{
    // Checked before the first write, so an unknown place changes neither storage nor state.
    if (!places().contains(place))
        throw AppError(QStringLiteral("unknown buttons place: %1").arg(place));
    auto storing = _routing.setButtonsPlace(place);
    co_await std::move(storing);
    // Reached only once the store succeeded. A sync that throws below leaves the new place stored
    // and published but skips the syncs after it.
    publish(place);
    auto floating = _floating.syncOverlay();
    co_await std::move(floating);
    auto folders = _folderLauncher.syncOverlay();
    co_await std::move(folders);
    auto tray = _channel.setTallowickTray(_routing.tallowickTrayAllowed(), _routing.tallowickTraySlots(),
                                          _routing.accountCount());
    co_await std::move(tray);
}

} // namespace orbvane
