/*
 * Keeps the active location override in step between the store and its listeners.
 */
#include "features/mocklocation/active_mock_notifier.h"

#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/log_categories.h"

namespace orbvane {

// stored() is static because it runs before the base class is constructed.
ActiveMockNotifier::ActiveMockNotifier(RoutingRepository& repository, QObject* parent)
    : ValueNotifier(stored(repository), parent), _repository(repository)
{
}

QCoro::Task<void> ActiveMockNotifier::set(std::optional<MockLocation> location)
{
    // The location is not moved here, as it is still needed for publishing.
    auto storing = _repository.setActiveMock(location);
    co_await std::move(storing);
    publish(std::move(location));
}

std::optional<MockLocation> ActiveMockNotifier::stored(RoutingRepository& repository)
{
    try {
        return repository.getActiveMock();
    } catch (const PreferenceTypeError& error) {
        // Only a wrongly typed entry is forgiven; other exceptions pass on.
        qCWarning(lcApp, "stored location override unreadable: %s", error.what());
        return std::nullopt;
    }
}

} // namespace orbvane
