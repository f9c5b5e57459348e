#pragma once

#include "core/routing/server_id_set_notifier.h"

namespace orbvane {

// The ids of the proxy servers.
class ProxyServerIdsNotifier : public ServerIdSetNotifier {
public:
    explicit ProxyServerIdsNotifier(RoutingRepository& repository, QObject* parent = nullptr);
};

} // namespace orbvane
