/*
 * Builds the core services, the error reporter and the container for a run without a view. The
 * order matters, because each of the later two takes references to what was made before it, and
 * the members are destroyed in reverse.
 */
#include "features/headless/headless_app.h"

#include "core/app/capture_services.h"
#include "core/app/capture_state.h"
#include "core/diagnostics/error_reporter.h"
#include "core/storage/preference_store.h"
#include "features/container/app_container.h"

namespace orbvane {

HeadlessApp::HeadlessApp(ChannelMessenger& host, const HeadlessOptions& options)
{
    CoreServicesOptions services = options.services ? options.services() : CoreServicesOptions{};
    _core = std::make_unique<CoreServices>(std::move(services));
    _core->reconcileSlots();
    _reporter = std::make_unique<ErrorReporter>(_core->clock(), _timers);
    _container = std::make_unique<AppContainer>(*_core, host, *_reporter, _timers);
    // A headless entry does one thing; the home session is the app's.
    _container->setRunsForegroundSession(false);
    if (options.capture)
        _container->captureState().setCaptureServices(options.capture());
}

// Defined here because unique_ptr needs the complete types to delete them, and the header only
// declares the reporter and the container.
HeadlessApp::~HeadlessApp() = default;

} // namespace orbvane
