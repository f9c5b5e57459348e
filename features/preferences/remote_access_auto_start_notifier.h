#pragma once

#include "core/util/value_notifier.h"

#include <QCoroTask>

namespace orbvane {

class ActiveSlotIdNotifier;
class RoutingRepository;

// The active slot's switch for starting its remote access with the app;
// read again whenever the active slot changes. Nothing goes to the runner.
class RemoteAccessAutoStartNotifier : public ValueNotifier<bool> {
public:
    RemoteAccessAutoStartNotifier(RoutingRepository& repository, ActiveSlotIdNotifier& activeSlotId,
                                  QObject* parent = nullptr);

    // A failed write leaves the state as it was and reaches the caller.
    QCoro::Task<void> set(bool value);

private:
    RoutingRepository& _repository;
};

} // namespace orbvane
