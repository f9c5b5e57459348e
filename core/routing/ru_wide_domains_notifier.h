#pragma once

#include "core/routing/routing_state_notifier.h"

#include <QCoroTask>

namespace orbvane {

// Whether whole Russian zones are routed like the Russian domains.
class RuWideDomainsNotifier : public RoutingStateNotifier<bool> {
public:
    explicit RuWideDomainsNotifier(RoutingRepository& repository, QObject* parent = nullptr);

    QCoro::Task<void> set(bool flag);
};

} // namespace orbvane
