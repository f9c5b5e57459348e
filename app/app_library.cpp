#include "app/app_library.h"

#include "channel/channel_messenger.h"
#include "core/app/app_restarter.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/diagnostics/fd_exhaustion_recorder.h"
#include "core/network/update_recheck_service.h"
#include "core/storage/keychain_factory.h"
#include "core/util/clock.h"
#include "core/util/log_categories.h"
#include "core/util/qt_timer_source.h"
#include "core/vpn/vpn_platform_channel.h"
#include "features/providers/app_container.h"
#include "features/shell/root_view.h"

namespace orbvane {
namespace {

CoreServices::Options servicesOptions(const AppLibraryOptions& options, ChannelMessenger& messenger,
                                      FdExhaustion& fdExhaustion, AppRestarter& restarter)
{
    CoreServices::Options services;
    services.messenger = &messenger;
    services.fdExhaustion = &fdExhaustion;
    services.restartApp = [&restarter](const QString& reason) { return restarter.restart(reason); };
    if (!options.preferencesPath.isEmpty())
        services.preferences = std::make_unique<PreferenceStore>(options.preferencesPath);
    services.keychain = createKeychain(options.keychainKind);
    return services;
}

} // namespace

struct AppLibrary::Private {
    explicit Private(ChannelMessenger& runner) : messenger(runner) {}

    ChannelMessenger& messenger;
    SystemClock clock{};
    QtTimerSource timers{};
    // Made first, so that failures of the start-up itself are kept.
    ErrorReporter reporter{clock, timers};
    VpnPlatformChannel reporterChannel{messenger};
    AppRestarter restarter{reporter, clock, timers};
    FdExhaustionRecorder fdExhaustion{reporter, clock};
    std::unique_ptr<CoreServices> core{};
    std::unique_ptr<AppContainer> container{};
};

AppLibrary::AppLibrary(ChannelMessenger& messenger, AppLibraryOptions options)
    : _d(std::make_unique<Private>(messenger))
{
    ErrorReporter::runDetached(_d->reporter.install(_d->reporterChannel, AppPaths::forCurrentUser().stateDir()));
    _d->core = std::make_unique<CoreServices>(servicesOptions(options, _d->messenger, _d->fdExhaustion, _d->restarter));
    // "orbvane-devtool paths" prints the same folder, to compare with.
    qCInfo(lcApp, "state folder: %s", qPrintable(_d->core->paths().stateDir()));
    _d->container = std::make_unique<AppContainer>(*_d->core, _d->messenger, _d->reporter, _d->timers);
    _d->container->updateRecheck().start();
}

AppLibrary::~AppLibrary() = default;

QWidget* AppLibrary::createRootView(QWidget* parent)
{
    return new RootView(*_d->container, parent);
}

} // namespace orbvane
