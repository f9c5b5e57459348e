#pragma once

#include "channel/in_process_messenger.h"
#include "core/diagnostics/error_reporter.h"
#include "core/util/manual_timer_source.h"
#include "features/container/app_container.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/screens/recording_platform.h"

#include <memory>

namespace orbvane::test {

// The app's provider container as screen tests need it: core services over
// a memory keychain and a temporary folder (CoreServicesFixture), a manual
// clock and its timers, the runner's channels in process (platformEnd() is
// the runner's side, for a FakeRunner or a handler) and a recording
// platform in place of the desktop's.
class AppContainerFixture {
public:
    explicit AppContainerFixture(qint64 nowMs = 0, std::optional<BillingApiOptions> billing = std::nullopt);
    ~AppContainerFixture();
    AppContainerFixture(const AppContainerFixture&) = delete;
    AppContainerFixture& operator=(const AppContainerFixture&) = delete;

    CoreServicesFixture core;
    InProcessMessenger messenger;
    ManualTimerSource timers{core.clock()};
    ErrorReporter reporter{core.clock(), timers};

    AppContainer& container() { return *_container; }
    CoreServices& services() { return core.services(); }
    ManualClock& clock() { return core.clock(); }
    RecordingPlatform& platform() { return *_platform; }

private:
    RecordingPlatform* _platform;
    std::unique_ptr<AppContainer> _container;
};

// Lets queued work run: posted events, finished futures' continuations and
// deferred deletes, until a round finds nothing more to do (a few rounds at
// most), then until no shown page has page work pending (PageWork). Moves
// no clock.
void settle();

} // namespace orbvane::test
