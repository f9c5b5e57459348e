#pragma once

#include "core/models/mock_location.h"
#include "core/util/value_notifier.h"

#include <QCoroTask>

#include <optional>

namespace orbvane {

class RoutingRepository;

// The place the location override runs at, or none. Starts from the stored
// "orbvane.mock.active.v1"; set() stores first and publishes after.
class ActiveMockNotifier : public ValueNotifier<std::optional<MockLocation>> {
public:
    explicit ActiveMockNotifier(RoutingRepository& repository, QObject* parent = nullptr);

    // Stores LOCATION (none removes the key), then publishes it. A failed
    // store passes on and publishes nothing.
    QCoro::Task<void> set(std::optional<MockLocation> location);

    // The stored place; an entry that cannot be read counts as none.
    static std::optional<MockLocation> stored(RoutingRepository& repository);

private:
    RoutingRepository& _repository;
};

} // namespace orbvane
