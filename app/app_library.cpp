#include "app/app_library.h"

#include "channel/channel_messenger.h"
#include "core/app/app_restarter.h"
#include "core/app/capture_state.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/diagnostics/fd_exhaustion_recorder.h"
#include "core/files/folder_index.h"
#include "core/fileserver/slot_autostart_service.h"
#include "core/network/update_recheck_service.h"
#include "core/selfserver/self_server_controller.h"
#include "core/selfserver/self_server_wg_controller.h"
#include "core/storage/keychain_factory.h"
#include "core/util/clock.h"
#include "core/util/ignoring_failure.h"
#include "core/util/log_categories.h"
#include "core/util/qt_timer_source.h"
#include "core/vpn/vpn_platform_channel.h"
#include "features/capture/app_capture_services.h"
#include "features/container/app_container.h"
#include "features/home/startup_auto_connect.h"
#include "features/security/app_lock_controller.h"
#include "features/security/security_services.h"
#include "features/shell/root_view.h"
#include "features/viewers/media_kit.h"

#include <memory>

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
    services.keychain = createKeychain(options.keychainKind, AppPaths::forCurrentUser().secretsDir());
    return services;
}

// The playback library of the viewers needs the C number format, which the
// application object's start-up has changed by now.
void initMediaKit()
{
    prepareMediaKit();
}

// The own servers on this computer (the proxy and the WireGuard one) start
// here when their autostart is on; the start-up does not wait for them.
void autostartOwnProxyServer(AppContainer& container)
{
    ErrorReporter::runDetached(
        ignoringFailure(container.graph().selfServer().autostartIfEnabled(), QStringLiteral("own server autostart")));
}

void autostartOwnWireGuardServer(AppContainer& container)
{
    ErrorReporter::runDetached(ignoringFailure(container.graph().selfServerWg().autostartIfEnabled(),
                                               QStringLiteral("own WireGuard server autostart")));
}

QCoro::Task<void> sweepRootlessIndexes(QString stateDir)
{
    auto sweeping = FolderIndex::sweepRootlessIndexes(std::move(stateDir));
    const int swept = co_await std::move(sweeping);
    if (swept > 0)
        qCInfo(lcApp, "swept %d indexes without a root", swept);
}

// The start-up work after the container exists, in order: the lock state
// is known before the rest starts; nothing else is waited for.
QCoro::Task<void> startBackgroundWork(AppContainer* container, StartupAutoConnect* autoConnect,
                                      std::weak_ptr<const int> alive)
{
    auto loading = container->security().appLock().load();
    co_await std::move(loading);
    // The library may have closed while the lock loaded.
    if (alive.expired())
        co_return;
    autoConnect->start();
    ErrorReporter::runDetached(
        ignoringFailure(container->graph().slotAutostart().ensureStarted(), QStringLiteral("slot autostart")));
    autostartOwnProxyServer(*container);
    autostartOwnWireGuardServer(*container);
    container->graph().updateRecheck().start();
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
    std::unique_ptr<StartupAutoConnect> startupAutoConnect{};
    // Gone first when the library closes: start-up work that resumes later
    // then leaves the container alone.
    std::shared_ptr<const int> alive = std::make_shared<const int>(0);
};

AppLibrary::AppLibrary(ChannelMessenger& messenger, AppLibraryOptions options)
    : _d(std::make_unique<Private>(messenger))
{
    // The start-up's steps, in order. The error reporter comes first and
    // keeps what is recorded before its log file is known.
    ErrorReporter::runDetached(_d->reporter.install(_d->reporterChannel, AppPaths::forCurrentUser().stateDir()));
    initMediaKit();
    ErrorReporter::runDetached(sweepRootlessIndexes(AppPaths::forCurrentUser().stateDir()));
    _d->core = std::make_unique<CoreServices>(servicesOptions(options, _d->messenger, _d->fdExhaustion, _d->restarter));
    // "orbvane-devtool paths" prints the same folder, to compare with.
    qCInfo(lcApp, "state folder: %s", qPrintable(_d->core->paths().stateDir()));
    _d->container = std::make_unique<AppContainer>(*_d->core, _d->messenger, _d->reporter, _d->timers);
    _d->container->setRunsForegroundSession(options.homeSession);
    // The overlay and tray buttons and the intake of shared items capture
    // with the desktop's camera, microphone, clipboard and ffmpeg.
    _d->container->captureState().setCaptureServices(
        std::make_unique<AppCaptureServices>(*_d->container, AppCaptureServices::desktop()));
    _d->startupAutoConnect = std::make_unique<StartupAutoConnect>(*_d->container);
    // The container's home session starts on the loop's first turn, before
    // the lock has loaded: it must already see the start-up's attempts as
    // pending.
    _d->startupAutoConnect->arm();
    ErrorReporter::runDetached(startBackgroundWork(_d->container.get(), _d->startupAutoConnect.get(), _d->alive));
}

AppLibrary::~AppLibrary() = default;

QWidget* AppLibrary::createRootView(QWidget* parent)
{
    return new RootView(*_d->container, parent);
}

} // namespace orbvane
