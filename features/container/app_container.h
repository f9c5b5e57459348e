#pragma once

// The app's provider container: the one place that creates the screens'
// services and state holders, once, in dependency order, over the core's
// (CoreServices, and the CoreGraph it builds first). How to add to it:
//
// - A core object is built in core (CoreServices or CoreGraph) and only
//   handed out here.
// - A service or notifier of the screens is a member created in the
//   constructor and handed out by reference; it lives as long as the
//   container (the whole run). Nothing else creates one, and no screen
//   keeps a copy.
// - "Watching" another provider is a Qt connection to its changed() made
//   here: the watcher reads the new value and publishes its own (see
//   activeSlotId(): a slot switch writes the repository, then calls
//   activeSlotId().invalidate(), and the per-slot notifiers and
//   activeAccount() rebuild).
// - A value that arrives asynchronously is a FutureProvider<T>: state() is an
//   AsyncValue<T> (loading, value, error; the previous value stays while it
//   reloads), future() waits for the one shared computation, invalidate()
//   computes again.
// - One instance per key (an account slot's client id) is a ProviderFamily.
// - Work that finishes after a view may be gone checks a guard first: a
//   QPointer to the view taken before the first co_await (coroutines take
//   it by value), or ProviderListenerSafety::afterProviderFlush() for a
//   callback after provider updates have settled.

#include "core/capture/clipboard_paste_queue.h"
#include "core/network/billing_account.h"
#include "core/network/billing_device.h"
#include "core/util/future_provider.h"
#include "core/util/provider_family.h"
#include "features/routing/routing_screen_memory.h"
#include "features/screens/platform.h"
#include "features/shell/app_back_handler_slot.h"
#include "features/tray/quick_button_notifier.h"

#include <QHash>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace orbvane {

class ActiveMockNotifier;
class ActiveSlotIdNotifier;
class AdBlockModeNotifier;
class AlwaysOnEnabledNotifier;
class AppBiometricsChannel;
class AppLocaleNotifier;
class AppLockController;
class AppRouter;
class AppThemeModeNotifier;
class AutoConnectOnLaunchNotifier;
class ButtonsPlaceNotifier;
class CaptureServices;
class CaptureTempFolder;
class FolderLauncherButtonNotifier;
class BillingApiService;
class BootVpnBusyNotifier;
class BootVpnNotifier;
class ChannelMessenger;
class Clock;
class CoreGraph;
class CoreServices;
class DeepLinkReceiver;
class DefaultServerNotifier;
class ErrorReporter;
class FlagNotifier;
class GeocodingService;
class HomeSessionService;
class ForceTunnelNotifier;
class HomeLanProbesNotifier;
class HomeLanSubnetsNotifier;
class HomeRouteServerIdNotifier;
class InternetRouteServerIdsNotifier;
class Keychain;
class KillSwitchNotifier;
class LaunchMinimizedNotifier;
class LaunchOnBootNotifier;
class ManagedServerIdsNotifier;
class MockFavoritesNotifier;
class MockLocationController;
class MyServerIdsNotifier;
class NonForeignServerIdsNotifier;
class PreferenceStore;
class ProxyServerIdsNotifier;
class RemoteAccessAutoStartNotifier;
class ResetTickNotifier;
class ViewerServices;
class RoutingRepository;
class RoutingRulesNotifier;
class RuAppRulesReconciler;
class RuAppsBypassNotifier;
class RuDomainsNotifier;
class RuRouteTargetNotifier;
class RuServerIdsNotifier;
class RuWideDomainsNotifier;
class ServerGroupsNotifier;
class ServerRepository;
class SelfServerController;
class SelfServerWgController;
class ServersNotifier;
class ShowNotificationNotifier;
class SlotAutostartService;
class SplitTunnelNotifier;
class SystemMessageNotifier;
class TimerSource;
class UpdateCheckNotifier;
class UpdateRecheckService;
class UpdateService;
class VpnController;
class VpnPlatformChannel;
class VpnStatusNotifier;
class VlessServerPort;
class WgServerPort;
class WebDavClientProvider;
class WhitelistServerIdsNotifier;
class WindowAppearanceSync;

// A slot's account record: none when the slot has no account on the server.
using AccountProvider = FutureProvider<std::optional<BillingAccount>>;
// The active slot's device record: none when the server cannot tell.
using DeviceStatusProvider = FutureProvider<std::optional<BillingDevice>>;

// What the screens are built over: the app library's services (each
// accessor of those hands out the one in CoreServices), the core objects
// over the runner's channel (the platform channel, the routing state, the
// VPN controller, the own servers, the update check and the slot autostart:
// each accessor hands out the one in the container's CoreGraph) and the
// screens' own state. Everything lives as long as the container.
class AppContainer {
public:
    // `core`, `messenger` (the app's end), the error reporter made before
    // everything else and the timers must outlive the container.
    AppContainer(CoreServices& core, ChannelMessenger& messenger, ErrorReporter& reporter, TimerSource& timers);
    ~AppContainer();
    AppContainer(const AppContainer&) = delete;
    AppContainer& operator=(const AppContainer&) = delete;

    CoreServices& core() { return _core; }

    PreferenceStore& preferences();
    Keychain& keychain();
    Clock& clock();
    RoutingRepository& routing();
    ServerRepository& servers();
    BillingApiService& billing();
    ServersNotifier& serverList();
    MyServerIdsNotifier& myServerIds();
    HomeLanSubnetsNotifier& homeLanSubnets();
    HomeLanProbesNotifier& homeLanProbes();
    HomeRouteServerIdNotifier& homeRouteServerId();
    InternetRouteServerIdsNotifier& internetRouteServerIds();

    // The app's end of the runner's channels.
    ChannelMessenger& messenger() { return _messenger; }
    // "orbvane/vpn" and "orbvane/vpn_status".
    VpnPlatformChannel& vpnChannel();

    // --- routing state ------------------------------------------------------
    RoutingRulesNotifier& routingRules();
    DefaultServerNotifier& defaultServerId();
    KillSwitchNotifier& killSwitch();
    RuRouteTargetNotifier& ruRouteTarget();
    RuDomainsNotifier& ruDomains();
    ForceTunnelNotifier& forceTunnel();
    RuWideDomainsNotifier& ruWideDomains();
    RuAppsBypassNotifier& ruAppsBypass();
    AdBlockModeNotifier& adBlockMode();
    // Its re-apply hook re-applies through the VPN controller.
    SplitTunnelNotifier& splitTunnel();
    ManagedServerIdsNotifier& managedServerIds();
    RuServerIdsNotifier& ruServerIds();
    NonForeignServerIdsNotifier& nonForeignServerIds();
    WhitelistServerIdsNotifier& whitelistServerIds();
    ProxyServerIdsNotifier& proxyServerIds();
    ServerGroupsNotifier& serverGroups();
    BootVpnNotifier& bootVpn();
    BootVpnBusyNotifier& bootVpnBusy();
    AlwaysOnEnabledNotifier& alwaysOnEnabled();
    // --- the tunnel -----------------------------------------------------------
    // Listens from the start; restores the owner slot of a boot VPN tunnel.
    VpnStatusNotifier& vpnStatus();
    // The one controller.
    VpnController& vpnController();
    // Set by the connect button while its connect or disconnect runs.
    FlagNotifier& vpnBusy() { return *_vpnBusy; }
    // Set by the pre-UI auto-connect, read and reset by the home screen.
    FlagNotifier& vpnStartupAutoconnectPending() { return *_vpnStartupAutoconnectPending; }
    FlagNotifier& vpnStartupAutoconnectSucceeded() { return *_vpnStartupAutoconnectSucceeded; }

    // --- the app shell ------------------------------------------------------
    // "setBrightness" to the runner's window when the theme's brightness flips.
    WindowAppearanceSync& windowAppearance() { return *_windowAppearance; }
    // The PIN lock of the app on this device (the gate loads it first).
    AppLockController& appLock() { return *_appLock; }
    // Links the runner hands over ("orbvane/links") navigate it.
    AppRouter& router() { return *_router; }
    // The current page's Back handler, asked before the shell navigates.
    AppBackHandlerSlot& appBackHandler() { return _appBackHandler; }
    // Advanced when the file manager's tab is chosen: it goes back to its root.
    ResetTickNotifier& folderBrowserResetTick() { return *_folderBrowserResetTick; }
    // The file viewers' photo cache and the folder archive entries open from.
    ViewerServices& viewers() { return *_viewers; }
    // The stored "fb_show_hidden" at start; the file manager changes it.
    FlagNotifier& showHiddenFiles() { return *_showHiddenFiles; }
    ActiveSlotIdNotifier& activeSlotId() { return *_activeSlotId; }
    // Kept per client id until invalidated.
    AccountProvider& account(const QString& clientId) { return _accounts(clientId); }
    // The active slot's record; follows activeSlotId().
    AccountProvider& activeAccount() { return *_activeAccount; }
    // After the account record may have changed (a device renamed, an
    // account switched or edited): the next user fetches it again.
    void invalidateActiveAccount();
    // From now on the slot's record is RECORD, answered without asking the
    // server: how the devtool's and the tests' fixtures show an account.
    void answerAccount(const QString& clientId, std::optional<BillingAccount> record);
    // Registers the device when the server does not know it; follows
    // activeSlotId().
    DeviceStatusProvider& deviceStatus() { return *_deviceStatus; }
    // From now on this device's record is RECORD, answered without asking
    // the server (the fixtures' "deviceStatus").
    void answerDeviceStatus(std::optional<BillingDevice> record);

    // Starts and keeps the file servers of the account slots running (the
    // start-up starts it, the home screen kicks it).
    SlotAutostartService& slotAutostart();

    // The run's error log; its UI generation rebuilds the page tree.
    ErrorReporter& errorReporter() { return _reporter; }
    // The run's timers (a manual clock's in tests).
    TimerSource& timers() { return _timers; }
    // Every side effect of the screens outside the window: Qt's desktop
    // services unless a test or the devtool put another in its place.
    Platform& platform() { return *_platform; }
    void setPlatform(std::unique_ptr<Platform> platform) { _platform = std::move(platform); }
    // Whether a newer version is published; refresh() checks again.
    UpdateCheckNotifier& updateCheck();
    // Checks again every 3 hours once started (the start-up starts it).
    UpdateRecheckService& updateRecheck();
    // The service's message; the home screen fetches it when shown.
    SystemMessageNotifier& systemMessage() { return *_systemMessage; }
    // The home session (auto-connect, health probe and reconnect, account
    // and server sync) for the whole run; the home page only shows it.
    HomeSessionService& homeSession() { return *_homeSession; }
    // Whether the app's home session runs: on in the app, where it starts
    // on the event loop's first turn after the container is built; turned
    // off right after building where pages are only looked at or driven
    // alone (the devtool, the screen tests), whose runs end before the
    // session's network work would.
    bool runsForegroundSession() const { return _runsForegroundSession; }
    void setRunsForegroundSession(bool runs) { _runsForegroundSession = runs; }
    // The active slot's switch of each floating-button kind; follows
    // activeSlotId().
    QuickButtonNotifier& quickButton(QuickButtonNotifier::Kind kind)
    {
        return *_quickButtons.at(static_cast<std::size_t>(kind));
    }
    // The active slot's folder-launcher switch; follows activeSlotId().
    FolderLauncherButtonNotifier& folderLauncherButton() { return *_folderLauncherButton; }
    // Where the quick buttons live ("float", "tray", "both").
    ButtonsPlaceNotifier& buttonsPlace() { return *_buttonsPlace; }
    // The note editor, the recorders, the camera, the clipboard paste and
    // the shared-items picker; by default none is available.
    CaptureServices& capture() { return *_capture; }
    // The app's one queue of clipboard pastes: each starts once the one
    // before, from any screen or the tray, has finished.
    ClipboardPasteQueue& clipboardPasteQueue() { return _clipboardPasteQueue; }
    void setCaptureServices(std::unique_ptr<CaptureServices> capture);
    // The run's private folder (mode 0700) for what the camera, the
    // microphone and the screen recorder write before it is copied into a
    // shared folder; removed when the container goes.
    CaptureTempFolder& captureTemp() { return *_captureTemp; }

    // --- app preferences ----------------------------------------------------
    AppThemeModeNotifier& appThemeMode() { return *_appThemeMode; }
    AppLocaleNotifier& appLocale() { return *_appLocale; }
    ShowNotificationNotifier& showNotification() { return *_showNotification; }
    LaunchMinimizedNotifier& launchMinimized() { return *_launchMinimized; }
    LaunchOnBootNotifier& launchOnBoot() { return *_launchOnBoot; }
    AutoConnectOnLaunchNotifier& autoConnectOnLaunch() { return *_autoConnectOnLaunch; }
    RemoteAccessAutoStartNotifier& remoteAccessAutoStart() { return *_remoteAccessAutoStart; }

    // --- the location override ----------------------------------------------
    // The place the override runs at, and the favourite places.
    ActiveMockNotifier& activeMock() { return *_activeMock; }
    MockFavoritesNotifier& mockFavorites() { return *_mockFavorites; }
    // Start, stop and reconcile over the runner's channel.
    MockLocationController& mockLocation() { return *_mockLocation; }
    // The place search, at the build's geocoding service.
    GeocodingService& geocoding() { return *_geocoding; }

    // --- own servers on this computer -----------------------------------------
    // The VLESS+Reality server with the routing through own servers, and the
    // WireGuard server (the start-up runs their autostart).
    SelfServerController& selfServer();
    SelfServerWgController& selfServerWg();
    // What the my-server page works through: the two controllers unless a
    // fixture put stand-ins in their place.
    VlessServerPort& vlessServerPort() { return *_vlessPort; }
    WgServerPort& wgServerPort() { return *_wgPort; }
    void setVlessServerPort(std::unique_ptr<VlessServerPort> port);
    void setWgServerPort(std::unique_ptr<WgServerPort> port);

    // --- the WebDAV client ----------------------------------------------------
    // The active slot's saved connections (its controller is made on first
    // use) and the list the connection list screen shows.
    WebDavClientProvider& webDavClient();

    // --- per-app routing ------------------------------------------------------
    // The routing page's query and system-app flag, kept for the run.
    RoutingScreenMemory& routingScreenMemory() { return _routingScreenMemory; }

private:
    // Declared in the order of construction: later members use earlier ones.
    CoreServices& _core;
    ChannelMessenger& _messenger;
    ErrorReporter& _reporter;
    TimerSource& _timers;
    std::unique_ptr<Platform> _platform;
    // The core objects over the runner's channel; everything below may use them.
    std::unique_ptr<CoreGraph> _graph;
    std::unique_ptr<FlagNotifier> _vpnBusy;
    std::unique_ptr<FlagNotifier> _vpnStartupAutoconnectPending;
    std::unique_ptr<FlagNotifier> _vpnStartupAutoconnectSucceeded;
    std::unique_ptr<AppRouter> _router;
    std::unique_ptr<DeepLinkReceiver> _deepLinks;
    std::unique_ptr<WindowAppearanceSync> _windowAppearance;
    std::unique_ptr<AppBiometricsChannel> _biometrics;
    std::unique_ptr<AppLockController> _appLock;
    AppBackHandlerSlot _appBackHandler;
    std::unique_ptr<ResetTickNotifier> _folderBrowserResetTick;
    std::unique_ptr<ViewerServices> _viewers;
    std::unique_ptr<FlagNotifier> _showHiddenFiles;
    std::unique_ptr<ActiveSlotIdNotifier> _activeSlotId;
    // Records answered in place of the server's (answerAccount()).
    QHash<QString, std::optional<BillingAccount>> _answeredAccounts;
    ProviderFamily<QString, AccountProvider> _accounts;
    std::unique_ptr<AccountProvider> _activeAccount;
    // The device record answered in place of the server's.
    std::optional<std::optional<BillingDevice>> _answeredDevice;
    std::unique_ptr<DeviceStatusProvider> _deviceStatus;
    std::unique_ptr<SystemMessageNotifier> _systemMessage;
    bool _runsForegroundSession = true;
    std::array<std::unique_ptr<QuickButtonNotifier>, 7> _quickButtons;
    std::unique_ptr<FolderLauncherButtonNotifier> _folderLauncherButton;
    std::unique_ptr<ButtonsPlaceNotifier> _buttonsPlace;
    std::unique_ptr<CaptureTempFolder> _captureTemp;
    std::unique_ptr<CaptureServices> _capture;
    std::unique_ptr<AppThemeModeNotifier> _appThemeMode;
    std::unique_ptr<AppLocaleNotifier> _appLocale;
    std::unique_ptr<ShowNotificationNotifier> _showNotification;
    std::unique_ptr<LaunchMinimizedNotifier> _launchMinimized;
    std::unique_ptr<LaunchOnBootNotifier> _launchOnBoot;
    std::unique_ptr<AutoConnectOnLaunchNotifier> _autoConnectOnLaunch;
    std::unique_ptr<RemoteAccessAutoStartNotifier> _remoteAccessAutoStart;
    std::unique_ptr<ActiveMockNotifier> _activeMock;
    std::unique_ptr<MockFavoritesNotifier> _mockFavorites;
    std::unique_ptr<MockLocationController> _mockLocation;
    std::unique_ptr<GeocodingService> _geocoding;
    std::unique_ptr<VlessServerPort> _vlessPort;
    std::unique_ptr<WgServerPort> _wgPort;
    RoutingScreenMemory _routingScreenMemory;
    ClipboardPasteQueue _clipboardPasteQueue;
    std::unique_ptr<WebDavClientProvider> _webDavClient;
    // Last: it uses nearly everything above, and goes first.
    std::unique_ptr<HomeSessionService> _homeSession;
};

} // namespace orbvane
