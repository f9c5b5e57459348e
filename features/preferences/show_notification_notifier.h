#pragma once

#include "features/preferences/runner_flag_notifier.h"

namespace orbvane {

class RoutingRepository;
class VpnPlatformChannel;

// Whether the runner shows its status-bar item (default on).
class ShowNotificationNotifier : public RunnerFlagNotifier {
public:
    ShowNotificationNotifier(RoutingRepository& repository, VpnPlatformChannel& channel, QObject* parent = nullptr);
};

} // namespace orbvane
