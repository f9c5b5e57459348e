#pragma once

#include "core/models/mock_location.h"
#include "core/util/value_notifier.h"

#include <QCoroTask>
#include <QList>

namespace orbvane {

class RoutingRepository;

// The user's favourite places, in their order. Starts from the stored
// "orbvane.mock.favorites.v1" (entries that cannot be read are left out);
// every change stores the whole list first and publishes it after. Changes
// build on the list last written, so two made at once (a double tap) both
// count, and the second add of a spot is still refused.
class MockFavoritesNotifier : public ValueNotifier<QList<MockLocation>> {
public:
    explicit MockFavoritesNotifier(RoutingRepository& repository, QObject* parent = nullptr);

    // Appends LOCATION unless a favourite is at the same spot already.
    QCoro::Task<void> add(MockLocation location);
    // Drops every favourite at LOCATION's spot.
    QCoro::Task<void> remove(MockLocation location);

private:
    QCoro::Task<void> store(QList<MockLocation> favorites);

    RoutingRepository& _repository;
    // The list as last handed to the store (ahead of state() while a store
    // runs).
    QList<MockLocation> _written;
};

} // namespace orbvane
