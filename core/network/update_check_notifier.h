#pragma once

#include "core/network/update_check.h"
#include "core/util/value_notifier.h"

#include <QCoroTask>

namespace orbvane {

class RoutingRepository;
class UpdateService;
class VpnPlatformChannel;

// Whether a newer version than the running one is published: the update
// banner and the settings tile watch it; refresh() runs the check anew (on
// start, every 3 hours, on return to the foreground) and publishes its
// answer. Reads the beta channel from the settings, the running version
// from the runner; a runner that cannot tell its version means no update.
// Lives on the event loop.
class UpdateCheckNotifier : public ValueNotifier<UpdateCheck> {
public:
    UpdateCheckNotifier(UpdateService& service, RoutingRepository& routing, VpnPlatformChannel& channel,
                        QObject* parent = nullptr);

    QCoro::Task<UpdateCheck> refresh();
    // From now on CHECK is the answer, without asking the runner or the
    // update server: how the devtool's and the tests' fixtures show an
    // update.
    void answer(UpdateCheck check);

private:
    UpdateService& _service;
    RoutingRepository& _routing;
    VpnPlatformChannel& _channel;
    std::optional<UpdateCheck> _answered;
};

} // namespace orbvane
