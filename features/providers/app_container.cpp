/*
 * Builds the app's long-lived services and notifiers on top of the core services and wires them
 * together. The constructor creates them in dependency order, then connects the active slot's
 * changes to whatever has to be read again: the account, the device status, the quick buttons and
 * the folder launcher. Accounts are loaded per client id, and the active account goes through the
 * entry of the current slot. Fixed records and replacement ports or capture services can be put in
 * afterwards. The remaining accessors forward to the core, so everyone shares the same instances.
 */
#include "features/providers/app_container.h"

#include "core/capture/capture_temp_folder.h"
#include "features/viewers/viewer_image_cache.h"
#include "features/webdavclient/webdav_client_provider.h"

#include "core/fileserver/slot_autostart_deps.h"
#include "core/fileserver/slot_autostart_service.h"

#include "core/app/core_services.h"
#include "core/i18n/app_locales.h"
#include "core/network/billing_api_service.h"
#include "core/network/update_check_notifier.h"
#include "core/network/update_recheck_service.h"
#include "core/network/update_service.h"
#include "core/routing/ad_block_mode_notifier.h"
#include "core/routing/always_on_enabled_notifier.h"
#include "core/routing/boot_vpn_busy_notifier.h"
#include "core/routing/boot_vpn_notifier.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/force_tunnel_notifier.h"
#include "core/routing/kill_switch_notifier.h"
#include "core/routing/managed_server_ids_notifier.h"
#include "core/routing/non_foreign_server_ids_notifier.h"
#include "core/routing/proxy_server_ids_notifier.h"
#include "core/routing/routing_rules_notifier.h"
#include "core/routing/ru_app_rules_reconciler.h"
#include "core/routing/ru_apps_bypass_notifier.h"
#include "core/routing/ru_domains_notifier.h"
#include "core/routing/ru_route_target_notifier.h"
#include "core/routing/ru_server_ids_notifier.h"
#include "core/routing/ru_wide_domains_notifier.h"
#include "core/routing/server_groups_notifier.h"
#include "core/routing/split_tunnel_notifier.h"
#include "core/routing/whitelist_server_ids_notifier.h"
#include "core/selfserver/self_server_controller.h"
#include "core/selfserver/self_server_wg_controller.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/vpn/flag_notifier.h"
#include "core/vpn/vpn_controller.h"
#include "core/vpn/vpn_platform_channel.h"
#include "core/vpn/vpn_status_notifier.h"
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
#include "features/providers/account_lookup.h"
#include "features/providers/active_slot_id_notifier.h"
#include "features/providers/device_status_lookup.h"
#include "features/providers/unavailable_capture_services.h"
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

// Turns a refresh into a task without a result, which is what the recheck service's callback
// returns. The pointer is a parameter and so is copied into the coroutine's frame; the wait does
// not depend on the calling lambda. The notifier itself must stay alive until the refresh ends.
QCoro::Task<void> checkForUpdate(UpdateCheckNotifier* check)
{
    auto checking = check->refresh();
    co_await std::move(checking);
}

// Wraps a record that is already known as a task, so the provider's lambda can return either this
// or a real lookup with one type. The record is taken by value and lives in the coroutine's frame,
// so replacing the stored answer later does not disturb a task already handed out.
QCoro::Task<std::optional<BillingAccount>> answeredAccount(std::optional<BillingAccount> record)
{
    co_return record;
}

// Does the same for the device status, again with its own copy of the record.
QCoro::Task<std::optional<BillingDevice>> answeredDevice(std::optional<BillingDevice> record)
{
    co_return record;
}

} // namespace

// Members are initialised in the order the class declares them, whatever the order of this list,
// and many entries dereference earlier ones. For example, the routing rules must exist before the
// app rules reconciler, that one before the route target and the apps bypass, and all the routing
// notifiers before the VPN controller, which in turn comes before the self-server controller and
// its port. Keep declarations and list in step when adding a member. The core, the messenger and
// the timers are used by reference and must outlive the container.
AppContainer::AppContainer(CoreServices& core, ChannelMessenger& messenger, ErrorReporter& reporter,
                           TimerSource& timers)
    : _core(core), _messenger(messenger), _reporter(reporter), _timers(timers),
      _platform(std::make_unique<QtPlatform>()), _vpnChannel(std::make_unique<VpnPlatformChannel>(messenger)),
      _routingRules(std::make_unique<RoutingRulesNotifier>(core.routing())),
      _ruAppRules(std::make_unique<RuAppRulesReconciler>(core.routing(), core.serverList(), *_routingRules)),
      _defaultServerId(std::make_unique<DefaultServerNotifier>(core.routing())),
      _killSwitch(std::make_unique<KillSwitchNotifier>(core.routing())),
      _ruRouteTarget(std::make_unique<RuRouteTargetNotifier>(core.routing(), *_ruAppRules)),
      _ruDomains(std::make_unique<RuDomainsNotifier>(core.routing())),
      _forceTunnel(std::make_unique<ForceTunnelNotifier>(core.routing())),
      _ruWideDomains(std::make_unique<RuWideDomainsNotifier>(core.routing())),
      _ruAppsBypass(std::make_unique<RuAppsBypassNotifier>(core.routing(), core.billing(), *_vpnChannel, *_ruAppRules)),
      _adBlockMode(std::make_unique<AdBlockModeNotifier>(core.routing())),
      _splitTunnel(std::make_unique<SplitTunnelNotifier>(core.routing())),
      _managedServerIds(std::make_unique<ManagedServerIdsNotifier>(core.routing())),
      _ruServerIds(std::make_unique<RuServerIdsNotifier>(core.routing())),
      _nonForeignServerIds(std::make_unique<NonForeignServerIdsNotifier>(core.routing())),
      _whitelistServerIds(std::make_unique<WhitelistServerIdsNotifier>(core.routing())),
      _proxyServerIds(std::make_unique<ProxyServerIdsNotifier>(core.routing())),
      _serverGroups(std::make_unique<ServerGroupsNotifier>(core.routing())),
      _bootVpn(std::make_unique<BootVpnNotifier>(*_vpnChannel)), _bootVpnBusy(std::make_unique<BootVpnBusyNotifier>()),
      _alwaysOnEnabled(std::make_unique<AlwaysOnEnabledNotifier>()),
      _vpnStatus(std::make_unique<VpnStatusNotifier>(*_vpnChannel, core.routing())),
      _vpnController(std::make_unique<VpnController>(VpnControllerDeps{
          .routing = core.routing(),
          .preferences = core.preferences(),
          .billing = core.billing(),
          .serverList = core.serverList(),
          .serverLiveness = core.serverLiveness(),
          .channel = *_vpnChannel,
          .status = *_vpnStatus,
          .bootVpn = *_bootVpn,
          .defaultServerId = *_defaultServerId,
          .routingRules = *_routingRules,
          .splitTunnel = *_splitTunnel,
          .adBlockMode = *_adBlockMode,
          .ruRouteTarget = *_ruRouteTarget,
          .ruDomains = *_ruDomains,
          .ruWideDomains = *_ruWideDomains,
          .forceTunnel = *_forceTunnel,
          .managedServerIds = *_managedServerIds,
          .ruServerIds = *_ruServerIds,
          .nonForeignServerIds = *_nonForeignServerIds,
          .whitelistServerIds = *_whitelistServerIds,
          .proxyServerIds = *_proxyServerIds,
          .serverGroups = *_serverGroups,
          .myServerIds = core.myServerIds(),
          .homeLanSubnets = core.homeLanSubnets(),
          .homeLanProbes = core.homeLanProbes(),
          .homeRouteServerId = core.homeRouteServerId(),
          .internetRouteServerIds = core.internetRouteServerIds(),
      })),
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
          // The client id is captured by value because the provider keeps this loader long after
          // the call that made it.
          return std::make_unique<AccountProvider>([this, &billing, clientId] {
              // The stored answers are searched at each load and not when the provider is made, so
              // an answer added later takes effect once the provider is invalidated.
              const auto answered = _answeredAccounts.constFind(clientId);
              // Being in the map is what counts: an entry holding no account is still an answer
              // and prevents the lookup.
              return answered == _answeredAccounts.cend() ? lookupAccount(billing, clientId)
                                                          : answeredAccount(*answered);
          });
      }),
      _activeAccount(std::make_unique<AccountProvider>([this] { return account(_activeSlotId->state()).future(); })),
      _deviceStatus(std::make_unique<DeviceStatusProvider>([this, &core, channel = _vpnChannel.get()] {
          // A fixed answer, once set, takes the place of the lookup for every later load.
          return _answeredDevice ? answeredDevice(*_answeredDevice)
                                 : lookupDeviceStatus(core.billing(), core.routing(), *channel);
      })),
      _slotAutostart(std::make_unique<SlotAutostartService>(SlotAutostartDeps{
          core.routing(), [&core](const QString& clientId) { return core.fileServerController(clientId); },
          [&core](QString clientId) { return core.billing().getAccount(std::move(clientId)); }, core.clock(), timers,
          _vpnChannel.get()})),
      _updateService(std::make_unique<UpdateService>(core.http(), UpdateServiceOptions::fromEnvironment())),
      _updateCheck(std::make_unique<UpdateCheckNotifier>(*_updateService, core.routing(), *_vpnChannel)),
      _updateRecheck(std::make_unique<UpdateRecheckService>(
          timers, [check = _updateCheck.get()] { return checkForUpdate(check); })),
      _systemMessage(std::make_unique<SystemMessageNotifier>(core.billing())),
      _appThemeMode(std::make_unique<AppThemeModeNotifier>(core.routing())),
      _appLocale(std::make_unique<AppLocaleNotifier>(core.routing(), core.billing())),
      _showNotification(std::make_unique<ShowNotificationNotifier>(core.routing(), *_vpnChannel)),
      _launchMinimized(std::make_unique<LaunchMinimizedNotifier>(core.routing(), *_vpnChannel)),
      _launchOnBoot(std::make_unique<LaunchOnBootNotifier>(core.routing(), *_vpnChannel)),
      _autoConnectOnLaunch(std::make_unique<AutoConnectOnLaunchNotifier>(core.routing(), *_activeSlotId)),
      _remoteAccessAutoStart(std::make_unique<RemoteAccessAutoStartNotifier>(core.routing(), *_activeSlotId)),
      _activeMock(std::make_unique<ActiveMockNotifier>(core.routing())),
      _mockFavorites(std::make_unique<MockFavoritesNotifier>(core.routing())),
      _mockLocation(std::make_unique<MockLocationController>(*_vpnChannel, core.routing(), *_activeMock)),
      _geocoding(std::make_unique<GeocodingService>(core.http(), timers, GeocodingOptions::fromEnvironment())),
      _selfServer(std::make_unique<SelfServerController>(
          SelfServerDeps::from(core, *_vpnChannel, timers),
          SelfServerRoutingDeps{core.serverList(), *_defaultServerId, core.myServerIds(), core.homeLanSubnets(),
                                core.homeLanProbes(), core.homeRouteServerId(), core.internetRouteServerIds(),
                                std::make_shared<VpnControllerLink>(*_vpnController, *_vpnStatus)})),
      _selfServerWg(std::make_unique<SelfServerWgController>(SelfServerDeps::from(core, *_vpnChannel, timers))),
      _vlessPort(std::make_unique<ControllerVlessServerPort>(*_selfServer)),
      _wgPort(std::make_unique<ControllerWgServerPort>(*_selfServerWg))
{
    // Starts the flag from the stored preference, which is read just this once here.
    _showHiddenFiles->set(core.preferences().value(prefkeys::kShowHiddenFiles));
    // The active account's loader reads the slot id when it runs, so invalidating it is enough to
    // move it to the new slot. The provider is also the connection's context, which ends the
    // connection before the captured pointer could go stale.
    QObject::connect(_activeSlotId.get(), &NotifierBase::changed, _activeAccount.get(),
                     [account = _activeAccount.get()] { account->invalidate(); });
    // The device status is dropped on a slot change too, so that it is not shown for the slot just
    // left.
    QObject::connect(_activeSlotId.get(), &NotifierBase::changed, _deviceStatus.get(),
                     [device = _deviceStatus.get()] { device->invalidate(); });
    // Each notifier is stored at the index given by its kind's numeric value, so the enum's values
    // must fit the container. A kind left out of the table gets no notifier from this loop.
    for (const auto kind : kQuickButtonKinds) {
        auto& notifier = _quickButtons.at(static_cast<std::size_t>(kind));
        notifier = std::make_unique<QuickButtonNotifier>(kind, core.routing(), *_vpnChannel, AppLocales::system());
        // These notifiers stay the same objects across slot changes and only reload, so references
        // to them remain good.
        QObject::connect(_activeSlotId.get(), &NotifierBase::changed, notifier.get(),
                         [button = notifier.get()] { button->reload(); });
    }
    _folderLauncherButton = std::make_unique<FolderLauncherButtonNotifier>(core.routing(), *_vpnChannel);
    QObject::connect(_activeSlotId.get(), &NotifierBase::changed, _folderLauncherButton.get(),
                     [button = _folderLauncherButton.get()] { button->reload(); });
    // Takes the floating quick button and the folder launcher by reference, so it can be built
    // only after the loop and the launcher above.
    _buttonsPlace = std::make_unique<ButtonsPlaceNotifier>(
        core.routing(), *_vpnChannel, quickButton(QuickButtonNotifier::Kind::floating), *_folderLauncherButton);
    _captureTemp = std::make_unique<CaptureTempFolder>(core.clock());
    // Stands in until setCaptureServices() supplies another implementation, so the pointer is
    // filled from the start.
    _capture = std::make_unique<UnavailableCaptureServices>();
    // Listening begins in the body, when the members set up in the initialiser list all exist.
    _vpnStatus->listen();
    // The VPN controller was built with a reference to the split tunnel notifier, so the notifier
    // could not take the controller in its own constructor. The hook closes that circle
    // afterwards. It holds a plain pointer, so it must not run once the controller is gone.
    _splitTunnel->setReapplyHook([controller = _vpnController.get()] { return controller->reapplyIfActive(); });
    // Receives the whole container, so it is created last, after everything above is in place.
    _homeSession = std::make_unique<HomeSessionService>(*this);
}

// Defined in the source file, where the includes make the owned types complete.
AppContainer::~AppContainer() = default;

// Created on the first call and kept, so later calls return the same provider and an app that
// never asks for it never builds one.
WebDavClientProvider& AppContainer::webDavClient()
{
    if (!_webDavClient)
        _webDavClient = std::make_unique<WebDavClientProvider>(*this);
    return *_webDavClient;
}

// Takes ownership and releases the services held before, so references to the old ones must not be
// used after this call. Call it before handing the services out.
void AppContainer::setCaptureServices(std::unique_ptr<CaptureServices> capture)
{
    _capture = std::move(capture);
}

// Swaps only the port that the page talks to; the self-server controller behind the default port
// stays in the container. The old port is released, so a page already holding it must not go on
// using it.
void AppContainer::setVlessServerPort(std::unique_ptr<VlessServerPort> port)
{
    _vlessPort = std::move(port);
}

// Works the same way for the WireGuard port, leaving its controller in place.
void AppContainer::setWgServerPort(std::unique_ptr<WgServerPort> port)
{
    _wgPort = std::move(port);
}

// The active account loads through the per-client provider, so that one is invalidated first. In
// the other order, the active account could load the old record again.
void AppContainer::invalidateActiveAccount()
{
    _accounts.invalidate(_activeSlotId->state());
    _activeAccount->invalidate();
}

void AppContainer::answerDeviceStatus(std::optional<BillingDevice> record)
{
    // The answer is stored before the invalidation, so a load that the invalidation sets off
    // already finds it.
    _answeredDevice = std::move(record);
    _deviceStatus->invalidate();
}

// Fixes the record for one client id; no account is a valid answer too. Answering for "a" while
// slot "b" is active drops only the entry of "a", and the active account is invalidated as well
// only when the two ids are equal.
void AppContainer::answerAccount(const QString& clientId, std::optional<BillingAccount> record)
{
    _answeredAccounts.insert(clientId, std::move(record));
    _accounts.invalidate(clientId);
    if (clientId == _activeSlotId->state())
        _activeAccount->invalidate();
}

// This and the accessors below own nothing: they return the core's objects, which are the ones the
// constructor passed to the services above.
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

// The same service serves the account and device lookups.
BillingApiService& AppContainer::billing()
{
    return _core.billing();
}

// The VPN controller, the app rules reconciler and the self-server controller work on this same
// list.
ServersNotifier& AppContainer::serverList()
{
    return _core.serverList();
}

// This notifier and the home and internet route ones below are shared with both the VPN controller
// and the self-server controller, so a change made through an accessor reaches the objects they
// hold.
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
