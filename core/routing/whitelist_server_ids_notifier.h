#pragma once

#include "core/routing/server_id_set_notifier.h"

namespace orbvane {

// The ids of the servers usable in whitelist mode (a network that reaches
// only whitelisted hosts).
class WhitelistServerIdsNotifier : public ServerIdSetNotifier {
public:
    explicit WhitelistServerIdsNotifier(RoutingRepository& repository, QObject* parent = nullptr);
};

} // namespace orbvane
