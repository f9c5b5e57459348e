#pragma once

#include "core/routing/server_id_set_notifier.h"

namespace orbvane {

// The ids of the Russian servers.
class RuServerIdsNotifier : public ServerIdSetNotifier {
public:
    explicit RuServerIdsNotifier(RoutingRepository& repository, QObject* parent = nullptr);
};

} // namespace orbvane
