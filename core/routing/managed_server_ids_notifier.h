#pragma once

#include "core/routing/server_id_set_notifier.h"

namespace orbvane {

// The ids of the servers that come from the account.
class ManagedServerIdsNotifier : public ServerIdSetNotifier {
public:
    explicit ManagedServerIdsNotifier(RoutingRepository& repository, QObject* parent = nullptr);
};

} // namespace orbvane
