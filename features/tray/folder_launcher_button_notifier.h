#pragma once

#include "core/util/value_notifier.h"

#include <QCoroTask>
#include <QVariantList>

namespace orbvane {

class RoutingRepository;
class VpnPlatformChannel;

// The runner's folder buttons for the slots whose folder-launcher switch
// is on (a switch only an earlier version wrote): holds the active slot's
// switch and tells the runner the buttons of every flagged slot
// ({n, clientId, path}), none while the buttons live in the tray. The
// remote-access buttons drive the same runner overlay; the list sent last
// wins. Lives on the event loop; the state follows the active slot after
// reload().
class FolderLauncherButtonNotifier : public ValueNotifier<bool> {
public:
    // What one publication sends ("setFolderLauncherOverlay").
    struct Payload {
        bool enabled = false;
        QVariantList targets;
        qint64 accounts = 1;
        friend bool operator==(const Payload&, const Payload&) = default;
    };

    FolderLauncherButtonNotifier(RoutingRepository& routing, VpnPlatformChannel& channel, QObject* parent = nullptr);

    void reload();
    // Reads the switch again, then tells the runner. A missing runner
    // method is ignored; its other errors reach the caller.
    QCoro::Task<void> syncOverlay();
    // What syncOverlay() would send now.
    Payload payload();

private:
    RoutingRepository& _routing;
    VpnPlatformChannel& _channel;
};

} // namespace orbvane
