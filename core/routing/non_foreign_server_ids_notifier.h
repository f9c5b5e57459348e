#pragma once

#include "core/routing/server_id_set_notifier.h"

namespace orbvane {

// The ids of the servers that are not foreign.
class NonForeignServerIdsNotifier : public ServerIdSetNotifier {
public:
    explicit NonForeignServerIdsNotifier(RoutingRepository& repository, QObject* parent = nullptr);
};

} // namespace orbvane
