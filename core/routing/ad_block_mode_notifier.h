/*
 * Joins the ad-block mode to the routing repository: the base class holds the published value, and
 * set stores a new one.
 */
#pragma once

#include "core/routing/ad_block_mode.h"
#include "core/routing/routing_state_notifier.h"

#include <QCoroTask>

namespace orbvane {

// How ads are blocked.
class AdBlockModeNotifier : public RoutingStateNotifier<AdBlockMode> {
public:
    explicit AdBlockModeNotifier(RoutingRepository& repository, QObject* parent = nullptr);

    QCoro::Task<void> set(AdBlockMode mode);
};

} // namespace orbvane
