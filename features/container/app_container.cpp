#include "features/container/app_container.h"

#include "core/capture/capture_temp_folder.h"
#include "features/viewers/viewer_image_cache.h"
#include "features/webdavclient/webdav_client_provider.h"

#include "core/app/account_lookup.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/app/device_status_lookup.h"
#include "core/app/unavailable_capture_services.h"
#include "core/i18n/app_locales.h"
#include "core/network/billing_api_service.h"
#include "core/network/update_service_options.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/vpn/flag_notifier.h"
#include "core/vpn/vpn_platform_channel.h"
#include "features/home/home_session_service.h"
#include "features/home/system_message_notifier.h"
#include "features/mocklocation/active_mock_notifier.h"
#include "features/mocklocation/geocoding_service.h"
#include "features/mocklocation/mock_favorites_notifier.h"
#include "features/mocklocation/mock_location_controller.h"
#include "features/myserver/controller_vless_server_port.h"
#include "features/myserver/controller_wg_server_port.h"
#include "features/preferences/app_locale_notifier.h"
#include "features/preferences/app_theme_mode_notifier.h"
#include "features/preferences/auto_connect_on_launch_notifier.h"
#include "features/preferences/launch_minimized_notifier.h"
#include "features/preferences/launch_on_boot_notifier.h"
#include "features/preferences/remote_access_auto_start_notifier.h"
#include "features/preferences/show_notification_notifier.h"
#include "features/router/app_router.h"
#include "features/router/deep_link_receiver.h"
#include "features/screens/qt_platform.h"
#include "features/security/app_biometrics_channel.h"
#include "features/security/app_lock_controller.h"
#include "features/shell/reset_tick_notifier.h"
#include "features/shell/window_appearance_sync.h"
#include "features/tray/buttons_place_notifier.h"
#include "features/tray/folder_launcher_button_notifier.h"

namespace orbvane {

namespace {

// In the order of QuickButtonNotifier::Kind.
constexpr QuickButtonNotifier::Kind kQuickButtonKinds[] = {
    QuickButtonNotifier::Kind::textNote,       QuickButtonNotifier::Kind::voice,
    QuickButtonNotifier::Kind::notes,          QuickButtonNotifier::Kind::photo,
    QuickButtonNotifier::Kind::screenshot,     QuickButtonNotifier::Kind::floating,
    QuickButtonNotifier::Kind::remoteFloating,
};

QCoro::Task<std::optional<BillingAccount>> answeredAccount(std::optional<BillingAccount> record)
{
    co_return record;
}

QCoro::Task<std::optional<BillingDevice>> answeredDevice(std::optional<BillingDevice> record)
{
    co_return record;
}

} // namespace

AppContainer::AppContainer(CoreServices& core, ChannelMessenger& messenger, ErrorReporter& reporter,
                           TimerSource& timers)
    : _core(core), _messenger(messenger), _reporter(reporter), _timers(timers),
      _platform(std::make_unique<QtPlatform>()),
      _graph(std::make_unique<CoreGraph>(
          core, messenger, timers, CoreGraph::Options{.vpn = {}, .update = UpdateServiceOptions::fromEnvironment()})),
      _vpnBusy(std::make_unique<FlagNotifier>()), _vpnStartupAutoconnectPending(std::make_unique<FlagNotifier>()),
      _vpnStartupAutoconnectSucceeded(std::make_unique<FlagNotifier>()), _router(std::make_unique<AppRouter>()),
      _deepLinks(std::make_unique<DeepLinkReceiver>(messenger, *_router)),
      _windowAppearance(std::make_unique<WindowAppearanceSync>(messenger)),
      _biometrics(std::make_unique<AppBiometricsChannel>(messenger)),
      _appLock(std::make_unique<AppLockController>(core.keychain(), core.preferences(), core.clock(), *_biometrics)),
      _folderBrowserResetTick(std::make_unique<ResetTickNotifier>()),
      _viewers(std::make_unique<ViewerServices>(core.executors())), _showHiddenFiles(std::make_unique<FlagNotifier>()),
      _activeSlotId(std::make_unique<ActiveSlotIdNotifier>(core.routing())),
      _accounts([this, &billing = core.billing()](const QString& clientId) {
          return std::make_unique<AccountProvider>([this, &billing, clientId] {
              const auto answered = _answeredAccounts.constFind(clientId);
              return answered == _answeredAccounts.cend() ? lookupAccount(billing, clientId)
                                                          : answeredAccount(*answered);
          });
      }),
      _activeAccount(std::make_unique<AccountProvider>([this] { return account(_activeSlotId->state()).future(); })),
      _deviceStatus(std::make_unique<DeviceStatusProvider>([this, &core, channel = &_graph->vpnChannel()] {
          return _answeredDevice ? answeredDevice(*_answeredDevice)
                                 : lookupDeviceStatus(core.billing(), core.routing(), *channel);
      })),
      _systemMessage(std::make_unique<SystemMessageNotifier>(core.billing())),
      _appThemeMode(std::make_unique<AppThemeModeNotifier>(core.routing())),
      _appLocale(std::make_unique<AppLocaleNotifier>(core.routing(), core.billing())),
      _showNotification(std::make_unique<ShowNotificationNotifier>(core.routing(), vpnChannel())),
      _launchMinimized(std::make_unique<LaunchMinimizedNotifier>(core.routing(), vpnChannel())),
      _launchOnBoot(std::make_unique<LaunchOnBootNotifier>(core.routing(), vpnChannel())),
      _autoConnectOnLaunch(std::make_unique<AutoConnectOnLaunchNotifier>(core.routing(), *_activeSlotId)),
      _remoteAccessAutoStart(std::make_unique<RemoteAccessAutoStartNotifier>(core.routing(), *_activeSlotId)),
      _activeMock(std::make_unique<ActiveMockNotifier>(core.routing())),
      _mockFavorites(std::make_unique<MockFavoritesNotifier>(core.routing())),
      _mockLocation(std::make_unique<MockLocationController>(vpnChannel(), core.routing(), *_activeMock)),
      _geocoding(std::make_unique<GeocodingService>(core.http(), timers, GeocodingOptions::fromEnvironment())),
      _vlessPort(std::make_unique<ControllerVlessServerPort>(_graph->selfServer())),
      _wgPort(std::make_unique<ControllerWgServerPort>(_graph->selfServerWg()))
{
    _showHiddenFiles->set(core.preferences().value(prefkeys::kShowHiddenFiles));
    QObject::connect(_activeSlotId.get(), &NotifierBase::changed, _activeAccount.get(),
                     [account = _activeAccount.get()] { account->invalidate(); });
    QObject::connect(_activeSlotId.get(), &NotifierBase::changed, _deviceStatus.get(),
                     [device = _deviceStatus.get()] { device->invalidate(); });
    for (const auto kind : kQuickButtonKinds) {
        auto& notifier = _quickButtons.at(static_cast<std::size_t>(kind));
        notifier = std::make_unique<QuickButtonNotifier>(kind, core.routing(), vpnChannel(), AppLocales::system());
        QObject::connect(_activeSlotId.get(), &NotifierBase::changed, notifier.get(),
                         [button = notifier.get()] { button->reload(); });
    }
    _folderLauncherButton = std::make_unique<FolderLauncherButtonNotifier>(core.routing(), vpnChannel());
    QObject::connect(_activeSlotId.get(), &NotifierBase::changed, _folderLauncherButton.get(),
                     [button = _folderLauncherButton.get()] { button->reload(); });
    _buttonsPlace = std::make_unique<ButtonsPlaceNotifier>(
        core.routing(), vpnChannel(), quickButton(QuickButtonNotifier::Kind::floating), *_folderLauncherButton);
    _captureTemp = std::make_unique<CaptureTempFolder>(core.clock());
    _capture = std::make_unique<UnavailableCaptureServices>();
    _homeSession = std::make_unique<HomeSessionService>(*this);
}

AppContainer::~AppContainer() = default;

WebDavClientProvider& AppContainer::webDavClient()
{
    if (!_webDavClient)
        _webDavClient = std::make_unique<WebDavClientProvider>(*this);
    return *_webDavClient;
}

void AppContainer::setCaptureServices(std::unique_ptr<CaptureServices> capture)
{
    _capture = std::move(capture);
}

void AppContainer::setVlessServerPort(std::unique_ptr<VlessServerPort> port)
{
    _vlessPort = std::move(port);
}

void AppContainer::setWgServerPort(std::unique_ptr<WgServerPort> port)
{
    _wgPort = std::move(port);
}

void AppContainer::invalidateActiveAccount()
{
    _accounts.invalidate(_activeSlotId->state());
    _activeAccount->invalidate();
}

void AppContainer::answerDeviceStatus(std::optional<BillingDevice> record)
{
    _answeredDevice = std::move(record);
    _deviceStatus->invalidate();
}

void AppContainer::answerAccount(const QString& clientId, std::optional<BillingAccount> record)
{
    _answeredAccounts.insert(clientId, std::move(record));
    _accounts.invalidate(clientId);
    if (clientId == _activeSlotId->state())
        _activeAccount->invalidate();
}

VpnPlatformChannel& AppContainer::vpnChannel()
{
    return _graph->vpnChannel();
}

RoutingRulesNotifier& AppContainer::routingRules()
{
    return _graph->routingRules();
}

DefaultServerNotifier& AppContainer::defaultServerId()
{
    return _graph->defaultServerId();
}

KillSwitchNotifier& AppContainer::killSwitch()
{
    return _graph->killSwitch();
}

RuRouteTargetNotifier& AppContainer::ruRouteTarget()
{
    return _graph->ruRouteTarget();
}

RuDomainsNotifier& AppContainer::ruDomains()
{
    return _graph->ruDomains();
}

ForceTunnelNotifier& AppContainer::forceTunnel()
{
    return _graph->forceTunnel();
}

RuWideDomainsNotifier& AppContainer::ruWideDomains()
{
    return _graph->ruWideDomains();
}

RuAppsBypassNotifier& AppContainer::ruAppsBypass()
{
    return _graph->ruAppsBypass();
}

AdBlockModeNotifier& AppContainer::adBlockMode()
{
    return _graph->adBlockMode();
}

SplitTunnelNotifier& AppContainer::splitTunnel()
{
    return _graph->splitTunnel();
}

ManagedServerIdsNotifier& AppContainer::managedServerIds()
{
    return _graph->managedServerIds();
}

RuServerIdsNotifier& AppContainer::ruServerIds()
{
    return _graph->ruServerIds();
}

NonForeignServerIdsNotifier& AppContainer::nonForeignServerIds()
{
    return _graph->nonForeignServerIds();
}

WhitelistServerIdsNotifier& AppContainer::whitelistServerIds()
{
    return _graph->whitelistServerIds();
}

ProxyServerIdsNotifier& AppContainer::proxyServerIds()
{
    return _graph->proxyServerIds();
}

ServerGroupsNotifier& AppContainer::serverGroups()
{
    return _graph->serverGroups();
}

BootVpnNotifier& AppContainer::bootVpn()
{
    return _graph->bootVpn();
}

BootVpnBusyNotifier& AppContainer::bootVpnBusy()
{
    return _graph->bootVpnBusy();
}

AlwaysOnEnabledNotifier& AppContainer::alwaysOnEnabled()
{
    return _graph->alwaysOnEnabled();
}

VpnStatusNotifier& AppContainer::vpnStatus()
{
    return _graph->vpnStatus();
}

VpnController& AppContainer::vpnController()
{
    return _graph->vpnController();
}

SlotAutostartService& AppContainer::slotAutostart()
{
    return _graph->slotAutostart();
}

UpdateCheckNotifier& AppContainer::updateCheck()
{
    return _graph->updateCheck();
}

UpdateRecheckService& AppContainer::updateRecheck()
{
    return _graph->updateRecheck();
}

SelfServerController& AppContainer::selfServer()
{
    return _graph->selfServer();
}

SelfServerWgController& AppContainer::selfServerWg()
{
    return _graph->selfServerWg();
}

PreferenceStore& AppContainer::preferences()
{
    return _core.preferences();
}

Keychain& AppContainer::keychain()
{
    return _core.keychain();
}

Clock& AppContainer::clock()
{
    return _core.clock();
}

RoutingRepository& AppContainer::routing()
{
    return _core.routing();
}

ServerRepository& AppContainer::servers()
{
    return _core.servers();
}

BillingApiService& AppContainer::billing()
{
    return _core.billing();
}

ServersNotifier& AppContainer::serverList()
{
    return _core.serverList();
}

MyServerIdsNotifier& AppContainer::myServerIds()
{
    return _core.myServerIds();
}

HomeLanSubnetsNotifier& AppContainer::homeLanSubnets()
{
    return _core.homeLanSubnets();
}

HomeLanProbesNotifier& AppContainer::homeLanProbes()
{
    return _core.homeLanProbes();
}

HomeRouteServerIdNotifier& AppContainer::homeRouteServerId()
{
    return _core.homeRouteServerId();
}

InternetRouteServerIdsNotifier& AppContainer::internetRouteServerIds()
{
    return _core.internetRouteServerIds();
}

} // namespace orbvane
