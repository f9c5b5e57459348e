/*
 * Builds the app's services once and keeps them in Impl, whose member order sets the order of
 * construction and, reversed, of destruction. Impl's constructor makes what depends on the core
 * and on other members; the container's constructor then adds the home session, which takes the
 * container itself. The accessors hand out references into Impl, so a caller must not use one
 * after the container is gone. Two members can change later: the platform can be replaced, and the
 * WebDAV provider appears on its first request.
 */
#include "features/container/app_container.h"

#include "core/app/account_records.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/capture_state.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/network/update_service_options.h"
#include "features/filebrowser/file_manager_state.h"
#include "features/home/home_session_service.h"
#include "features/home/system_message_notifier.h"
#include "features/home/vpn_action_flags.h"
#include "features/mocklocation/mock_location_services.h"
#include "features/myserver/own_server_ports.h"
#include "features/preferences/app_preference_notifiers.h"
#include "features/screens/qt_platform.h"
#include "features/security/security_services.h"
#include "features/shell/shell_services.h"
#include "features/tray/quick_button_notifiers.h"
#include "features/webdavclient/webdav_client_provider.h"

namespace orbvane {

// The container's members, declared in the order of construction: later
// members use earlier ones, and go first.
struct AppContainer::Impl {
    // Members are initialised in the order they are declared below, whatever the order of the
    // initialiser list, so moving a declaration changes what is ready when.
    Impl(CoreServices& core, ChannelMessenger& messenger, TimerSource& timers);

    std::unique_ptr<Platform> platform;
    // The core objects over the runner's channel; everything below may use them.
    std::unique_ptr<CoreGraph> graph;
    VpnActionFlags vpnFlags;
    ShellServices shell;
    SecurityServices security;
    AppBackHandlerSlot appBackHandler;
    FileManagerState fileManager;
    // Has to stay below graph, whose channel it is given, and above preferenceNotifiers, which is
    // given its active slot notifier.
    AccountRecords accounts;
    std::unique_ptr<SystemMessageNotifier> systemMessage;
    bool runsForegroundSession = true;
    // Built in the constructor's body, after the members below it.
    std::unique_ptr<QuickButtonNotifiers> quickButtons;
    // Null until the constructor's body fills it, like quickButtons.
    std::unique_ptr<CaptureState> captureState;
    AppPreferenceNotifiers preferenceNotifiers;
    MockLocationServices mockLocationServices;
    // Given two objects out of graph, so it has to be declared after it and is destroyed before
    // it.
    OwnServerPorts ownServerPorts;
    RoutingScreenMemory routingScreenMemory;
    ClipboardPasteQueue clipboardPasteQueue;
    // Made on first use.
    std::unique_ptr<WebDavClientProvider> webDavClient;
    // Last: it uses nearly everything above, and goes first. Built by the
    // container once the rest is in place.
    std::unique_ptr<HomeSessionService> homeSession;
};

// The graph is made right after the platform because accounts, the preference notifiers, the mock
// location services and the own-server ports are all passed objects from it. The two members made
// in the body could not be used by an initialiser above.
AppContainer::Impl::Impl(CoreServices& core, ChannelMessenger& messenger, TimerSource& timers)
    : platform(std::make_unique<QtPlatform>()),
      graph(std::make_unique<CoreGraph>(
          core, messenger, timers, CoreGraph::Options{.vpn = {}, .update = UpdateServiceOptions::fromEnvironment()})),
      shell(messenger), security(messenger, core.keychain(), core.preferences(), core.clock()),
      fileManager(core.executors()), accounts(core.billing(), core.routing(), graph->vpnChannel()),
      systemMessage(std::make_unique<SystemMessageNotifier>(core.billing())),
      preferenceNotifiers(core.routing(), core.billing(), graph->vpnChannel(), accounts.activeSlotId()),
      mockLocationServices(graph->vpnChannel(), core.routing(), core.http(), timers,
                           GeocodingOptions::fromEnvironment()),
      ownServerPorts(graph->selfServer(), graph->selfServerWg())
{
    fileManager.loadShowHiddenFiles(core.preferences());
    // When the active slot changes, the account record of the former slot no longer applies, so it
    // is invalidated. The record is also the connection's context object: Qt drops the connection
    // when the record is destroyed, so the captured pointer is not used after that.
    QObject::connect(&accounts.activeSlotId(), &NotifierBase::changed, &accounts.activeAccount(),
                     [account = &accounts.activeAccount()] { account->invalidate(); });
    // A connection of its own, so that it ends with the device record and not with the account.
    QObject::connect(&accounts.activeSlotId(), &NotifierBase::changed, &accounts.deviceStatus(),
                     [device = &accounts.deviceStatus()] { device->invalidate(); });
    quickButtons = std::make_unique<QuickButtonNotifiers>(core.routing(), graph->vpnChannel(), accounts.activeSlotId());
    captureState = std::make_unique<CaptureState>(core.clock());
}

// _impl is declared last in the class, so the four references are bound before Impl is built and
// outlast it on destruction.
AppContainer::AppContainer(CoreServices& core, ChannelMessenger& messenger, ErrorReporter& reporter,
                           TimerSource& timers)
    : _core(core), _messenger(messenger), _reporter(reporter), _timers(timers),
      _impl(std::make_unique<Impl>(core, messenger, timers))
{
    // The service receives the whole container, so it is made only once _impl is set; made inside
    // Impl's constructor, it would be handed a container whose accessors have no Impl to read.
    _impl->homeSession = std::make_unique<HomeSessionService>(*this);
}

// Defaulted here, where Impl is a complete type. The home session is destroyed first, while the
// services it uses still exist.
AppContainer::~AppContainer() = default;

CoreGraph& AppContainer::graph()
{
    return *_impl->graph;
}

Platform& AppContainer::platform()
{
    return *_impl->platform;
}

// The former platform is destroyed here, which ends every reference taken from platform() earlier.
// Replace it before building anything that keeps one, as DataCollectionNoticeModel does, and do
// not pass null, since platform() dereferences the pointer.
void AppContainer::setPlatform(std::unique_ptr<Platform> platform)
{
    _impl->platform = std::move(platform);
}

VpnActionFlags& AppContainer::vpnFlags()
{
    return _impl->vpnFlags;
}

ShellServices& AppContainer::shell()
{
    return _impl->shell;
}

SecurityServices& AppContainer::security()
{
    return _impl->security;
}

AppBackHandlerSlot& AppContainer::appBackHandler()
{
    return _impl->appBackHandler;
}

FileManagerState& AppContainer::fileManager()
{
    return _impl->fileManager;
}

AccountRecords& AppContainer::accounts()
{
    return _impl->accounts;
}

SystemMessageNotifier& AppContainer::systemMessage()
{
    return *_impl->systemMessage;
}

QuickButtonNotifiers& AppContainer::quickButtons()
{
    return *_impl->quickButtons;
}

CaptureState& AppContainer::captureState()
{
    return *_impl->captureState;
}

AppPreferenceNotifiers& AppContainer::preferenceNotifiers()
{
    return _impl->preferenceNotifiers;
}

MockLocationServices& AppContainer::mockLocationServices()
{
    return _impl->mockLocationServices;
}

OwnServerPorts& AppContainer::ownServerPorts()
{
    return _impl->ownServerPorts;
}

RoutingScreenMemory& AppContainer::routingScreenMemory()
{
    return _impl->routingScreenMemory;
}

ClipboardPasteQueue& AppContainer::clipboardPasteQueue()
{
    return _impl->clipboardPasteQueue;
}

WebDavClientProvider& AppContainer::webDavClient()
{
    // The check takes no lock, so calls have to come from one thread. The provider is given the
    // container and can reach the other services through it.
    if (!_impl->webDavClient)
        _impl->webDavClient = std::make_unique<WebDavClientProvider>(*this);
    return *_impl->webDavClient;
}

HomeSessionService& AppContainer::homeSession()
{
    return *_impl->homeSession;
}

bool AppContainer::runsForegroundSession() const
{
    return _impl->runsForegroundSession;
}

// Only stores the flag; nothing here starts or stops the session, so set it before the flag is
// read.
void AppContainer::setRunsForegroundSession(bool runs)
{
    _impl->runsForegroundSession = runs;
}

} // namespace orbvane
