#pragma once

#include "core/util/value_notifier.h"

#include <QCoroTask>
#include <QStringList>

namespace orbvane {

class ActiveSlotIdNotifier;
class RoutingRepository;

// The active slot's switch for connecting the VPN when the app starts; read
// again whenever the active slot changes.
class AutoConnectOnLaunchNotifier : public ValueNotifier<bool> {
public:
    AutoConnectOnLaunchNotifier(RoutingRepository& repository, ActiveSlotIdNotifier& activeSlotId,
                                QObject* parent = nullptr);

    // Switches it off for the active slot.
    QCoro::Task<void> set();
    // Switches it on for the active slot and off for every other slot;
    // returns the names (e-mail, else client id) of the slots switched off.
    QCoro::Task<QStringList> enableExclusive();

private:
    RoutingRepository& _repository;
};

} // namespace orbvane
