#pragma once

#include "core/app/core_services.h"
#include "core/storage/memory_keychain.h"
#include "core/util/clock.h"
#include "tests/support/temp_dir.h"

#include <memory>
#include <optional>

namespace orbvane::test {

// A CoreServices as tests need it: a memory keychain, a manual clock and a
// fresh folder holding every file (dir/config, dir/state, dir/cache,
// dir/log; the preference file in dir/config). BILLING points the account
// client at a local server.
class CoreServicesFixture {
public:
    explicit CoreServicesFixture(qint64 nowMs = 0, std::optional<BillingApiOptions> billing = std::nullopt);
    // The services go before the folder; their store waits for its writes.
    ~CoreServicesFixture();

    TempDir dir;
    CoreServices& services() { return *_services; }
    MemoryKeychain& keychain() { return *_keychain; }
    ManualClock& clock() { return *_clock; }
    // Waits for the secrets' move and for every write to land.
    void flush();

private:
    MemoryKeychain* _keychain = nullptr;
    ManualClock* _clock = nullptr;
    std::unique_ptr<CoreServices> _services;
};

} // namespace orbvane::test
