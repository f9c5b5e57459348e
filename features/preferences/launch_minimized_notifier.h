#pragma once

#include "features/preferences/runner_flag_notifier.h"

namespace orbvane {

class RoutingRepository;
class VpnPlatformChannel;

// Whether the app starts with its window hidden; the runner keeps it for its next start.
class LaunchMinimizedNotifier : public RunnerFlagNotifier {
public:
    LaunchMinimizedNotifier(RoutingRepository& repository, VpnPlatformChannel& channel, QObject* parent = nullptr);
};

} // namespace orbvane
