/*
 * Builds the services on test doubles: ownership of the keychain and the clock passes through the
 * options into CoreServices, while the fixture keeps plain pointers for its accessors.
 */
#include "tests/support/core_services_fixture.h"

#include "tests/support/run_task.h"

namespace orbvane::test {

CoreServicesFixture::CoreServicesFixture(qint64 nowMs, std::optional<BillingApiOptions> billing)
{
    auto keychain = std::make_unique<MemoryKeychain>();
    auto clock = std::make_unique<ManualClock>(nowMs);
    // Taken before the moves below, which leave both unique_ptrs null.
    _keychain = keychain.get();
    _clock = clock.get();
    CoreServices::Options options;
    options.paths = AppPaths::under(dir.path());
    options.keychain = std::move(keychain);
    options.clock = std::move(clock);
    if (billing)
        options.billing = std::move(*billing);
    _services = std::make_unique<CoreServices>(std::move(options));
}

CoreServicesFixture::~CoreServicesFixture() = default;

void CoreServicesFixture::flush()
{
    runTask(_services->flush());
}

} // namespace orbvane::test
