/*
 * Drives the platform channel and the active-place notifier in a fixed order: the platform is
 * asked first, and the notifier changes only after its answer. start() and stop() follow a user's
 * wish, while reconcile() compares three views of the override: the stored place, the platform's
 * running flag and the place held in memory. The platform's flag decides whether a stored place
 * survives.
 */
#include "features/mocklocation/mock_location_controller.h"

#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/vpn/vpn_platform_channel.h"
#include "features/mocklocation/active_mock_notifier.h"

namespace orbvane {

MockLocationController::MockLocationController(VpnPlatformChannel& channel, RoutingRepository& repository,
                                               ActiveMockNotifier& active)
    : _channel(channel), _repository(repository), _active(active)
{
}

QCoro::Task<bool> MockLocationController::isAvailable()
{
    return _channel.isMockLocationAvailable();
}

QCoro::Task<bool> MockLocationController::start(MockLocation location)
{
    // The fields are read here, before LOCATION is moved from below.
    auto starting = _channel.startMockLocation(location.lat, location.lng, location.name);
    const bool started = co_await std::move(starting);
    if (started) {
        auto storing = _active.set(std::move(location));
        co_await std::move(storing);
    }
    co_return started;
}

QCoro::Task<void> MockLocationController::stop()
{
    auto stopping = _channel.stopMockLocation();
    co_await std::move(stopping);
    auto clearing = _active.set(std::nullopt);
    co_await std::move(clearing);
}

QCoro::Task<void> MockLocationController::openDevSettings()
{
    return _channel.openDevSettings();
}

QCoro::Task<bool> MockLocationController::reconcile()
{
    auto reloading = _repository.preferences().reload();
    co_await std::move(reloading);
    const std::optional<MockLocation> stored = ActiveMockNotifier::stored(_repository);
    auto asking = _channel.isMockRunning();
    const bool running = co_await std::move(asking);
    // Taken after both awaits, so a start or stop that finished meanwhile is seen.
    const std::optional<MockLocation>& held = _active.state();
    if (!stored) {
        if (held) {
            auto clearing = _active.set(std::nullopt);
            co_await std::move(clearing);
        }
        co_return running;
    }
    if (running) {
        // A held place at the stored spot is left alone, so a routine check does not write or
        // publish it again.
        if (!held || !held->sameSpot(*stored)) {
            auto publishing = _active.set(stored);
            co_await std::move(publishing);
        }
        co_return true;
    }
    // Stored but no longer running: the override ended while the app was
    // away. The key goes even when nothing is held (another writer stored
    // it after the start), so no stale place outlives the check.
    auto clearing = _active.set(std::nullopt);
    co_await std::move(clearing);
    co_return false;
}

} // namespace orbvane
