#pragma once

#include "core/util/value_notifier.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace orbvane {

class FolderLauncherButtonNotifier;
class QuickButtonNotifier;
class RoutingRepository;
class VpnPlatformChannel;

// Where the quick buttons live: "float" (floating over the desktop only),
// "tray" (in the sibling tray only) or "both" (the default), stored under
// "orbvane.app.buttons_place.v1". A change republishes the VPN and folder
// buttons and the sibling tray's state. Lives on the event loop.
class ButtonsPlaceNotifier : public ValueNotifier<QString> {
public:
    static const QStringList& places();

    // FLOATING is the VPN buttons' notifier.
    ButtonsPlaceNotifier(RoutingRepository& routing, VpnPlatformChannel& channel, QuickButtonNotifier& floating,
                         FolderLauncherButtonNotifier& folderLauncher, QObject* parent = nullptr);

    // Stores PLACE, publishes it, syncs the VPN buttons and the folder
    // buttons, then sends "setTallowickTray" without a VPN status. Throws
    // AppError for a place not in places() (nothing stored); a failed store
    // ends it before the state changes; the runner's errors reach the
    // caller (a missing method is ignored).
    QCoro::Task<void> set(QString place);

private:
    RoutingRepository& _routing;
    VpnPlatformChannel& _channel;
    QuickButtonNotifier& _floating;
    FolderLauncherButtonNotifier& _folderLauncher;
};

} // namespace orbvane
