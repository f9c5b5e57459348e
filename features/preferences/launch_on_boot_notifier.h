#pragma once

#include "features/preferences/runner_flag_notifier.h"

namespace orbvane {

class RoutingRepository;
class VpnPlatformChannel;

// Launch at login, one switch for the whole app; the runner's login item follows it.
class LaunchOnBootNotifier : public RunnerFlagNotifier {
public:
    LaunchOnBootNotifier(RoutingRepository& repository, VpnPlatformChannel& channel, QObject* parent = nullptr);
};

} // namespace orbvane
