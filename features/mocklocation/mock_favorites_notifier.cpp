/*
 * Loads the favourite places once, then edits, saves and publishes them as whole lists. add() and
 * remove() each change a copy of _written and hand it to store(), the one place that writes to the
 * repository and tells listeners. An add() that finds the spot taken ends before store(), so
 * nothing is written or published.
 */
#include "features/mocklocation/mock_favorites_notifier.h"

#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/log_categories.h"

#include <algorithm>

namespace orbvane {
namespace {

QList<MockLocation> storedFavorites(RoutingRepository& repository)
{
    try {
        return repository.getMockFavorites();
    } catch (const PreferenceTypeError& error) {
        qCWarning(lcApp, "stored favourite places unreadable: %s", error.what());
        return {};
    }
}

} // namespace

// The base class is initialised before _written, so state() already holds the loaded list and both
// start equal.
MockFavoritesNotifier::MockFavoritesNotifier(RoutingRepository& repository, QObject* parent)
    : ValueNotifier(storedFavorites(repository), parent), _repository(repository), _written(state())
{
}

QCoro::Task<void> MockFavoritesNotifier::add(MockLocation location)
{
    const bool known = std::any_of(_written.cbegin(), _written.cend(),
                                   [&location](const MockLocation& favorite) { return favorite.sameSpot(location); });
    if (known)
        co_return;
    QList<MockLocation> favorites = _written;
    favorites.append(std::move(location));
    auto storing = store(std::move(favorites));
    co_await std::move(storing);
}

QCoro::Task<void> MockFavoritesNotifier::remove(MockLocation location)
{
    QList<MockLocation> favorites = _written;
    favorites.removeIf([&location](const MockLocation& favorite) { return favorite.sameSpot(location); });
    auto storing = store(std::move(favorites));
    co_await std::move(storing);
}

QCoro::Task<void> MockFavoritesNotifier::store(QList<MockLocation> favorites)
{
    // Must come before the first suspension: a change made while the repository still writes then
    // starts from this list.
    _written = favorites;
    auto storing = _repository.setMockFavorites(favorites);
    co_await std::move(storing);
    publish(std::move(favorites));
}

} // namespace orbvane
