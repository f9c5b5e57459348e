#pragma once

#include "core/util/value_notifier.h"

#include <QString>

namespace orbvane {

class RoutingRepository;

// The active account slot's client id, read from the repository at first
// use. A slot switch writes the new active id first and then calls
// invalidate(), which reads it again; whatever watches changed() (the
// active account, the per-slot preferences) rebuilds.
class ActiveSlotIdNotifier : public ValueNotifier<QString> {
public:
    explicit ActiveSlotIdNotifier(RoutingRepository& repository, QObject* parent = nullptr);

    void invalidate();

private:
    RoutingRepository& _repository;
};

} // namespace orbvane
