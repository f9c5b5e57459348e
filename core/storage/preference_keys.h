#pragma once

// Names of the preference keys of the settings repository. Keys marked
// "per slot" are only used in their scoped form (RoutingRepository::
// scopedKeyFor); the others are global.
namespace orbvane::prefkeys {

// The suffix marker of a key scoped to a slot other than the legacy one.
inline constexpr const char* kScopeMarker = "::a::";

// Account slots.
inline constexpr const char* kAccountsList = "orbvane.accounts.list.v1";
inline constexpr const char* kAccountsActive = "orbvane.accounts.active.v1";
inline constexpr const char* kLegacyClientId = "orbvane.accounts.legacy_client_id.v1";
inline constexpr const char* kProvisioningClientId = "orbvane.provisioning.client_id.v1";
inline constexpr const char* kVpnOwner = "orbvane.accounts.vpn_owner.v1";
inline constexpr const char* kAccountEmail = "orbvane.billing.account_email.v1";                // per slot
inline constexpr const char* kAccessToken = "orbvane.billing.access_token.v1";                  // per slot, keychain
inline constexpr const char* kRefreshToken = "orbvane.billing.refresh_token.v1";                // per slot, keychain
inline constexpr const char* kAccountPassword = "orbvane.billing.account_password.v1";          // per slot, keychain
inline constexpr const char* kDeviceId = "orbvane.billing.device_id.v1";                        // per slot
inline constexpr const char* kRemoteAccessAutostart = "orbvane.app.remote_access_autostart.v1"; // per slot
inline constexpr const char* kAutoConnectOnLaunch = "orbvane.app.auto_connect_on_launch.v1";    // per slot

// Quick buttons (per slot) and their placement.
inline constexpr const char* kFloatingButton = "orbvane.app.floating_button.v1";
inline constexpr const char* kRemoteFloatingButton = "orbvane.app.remote_floating_button.v1";
inline constexpr const char* kFolderLauncher = "orbvane.app.folder_launcher.v1";
inline constexpr const char* kScreenshotButton = "orbvane.app.screenshot_button.v1";
inline constexpr const char* kPhotoButton = "orbvane.app.photo_button.v1";
inline constexpr const char* kNotesButton = "orbvane.app.notes_button.v1";
inline constexpr const char* kTextNoteButton = "orbvane.app.text_note_button.v1";
inline constexpr const char* kVoiceButton = "orbvane.app.voice_button.v1";
inline constexpr const char* kFloatingFlagsMigrated = "orbvane.app.floating_flags_migrated.v2";
inline constexpr const char* kButtonsPlace = "orbvane.app.buttons_place.v1";

// Routing.
inline constexpr const char* kDefaultServer = "orbvane.routing.default_server.v1";
inline constexpr const char* kLastAutoResolvedId = "orbvane.auto.lastResolvedId.v1";
inline constexpr const char* kKillSwitch = "orbvane.routing.kill_switch.v1";
inline constexpr const char* kAdBlock = "orbvane.routing.ad_block.v1";
inline constexpr const char* kForceTunnel = "orbvane.routing.force_tunnel_server.v1";
inline constexpr const char* kRuRouteTarget = "orbvane.routing.ru_route_target.v1";
inline constexpr const char* kRussiaRouteMode = "orbvane.routing.russia_route_mode.v1"; // older, read only
inline constexpr const char* kBypassRussia = "orbvane.routing.bypass_russia.v1";        // older, read only
inline constexpr const char* kRuDomainsServer = "orbvane.routing.ru_domains_server.v1";
inline constexpr const char* kRuDomains = "orbvane.routing.ru_domains.v1"; // older, read only
inline constexpr const char* kRuDomainsAdded = "orbvane.routing.ru_domains_added.v1";
inline constexpr const char* kRuDomainsRemoved = "orbvane.routing.ru_domains_removed.v1";
inline constexpr const char* kRuWideDomains = "orbvane.routing.ru_wide_domains.v1";
inline constexpr const char* kRuAppsAuto = "orbvane.routing.ru_apps_auto.v1";
inline constexpr const char* kRuBypassPackages = "orbvane.routing.ru_bypass_packages.v1"; // older, read only
inline constexpr const char* kRuAppsAdded = "orbvane.routing.ru_apps_added.v1";
inline constexpr const char* kRuAppsRemoved = "orbvane.routing.ru_apps_removed.v1";
inline constexpr const char* kRuRuleApplied = "orbvane.routing.ru_rule_applied.v1";
inline constexpr const char* kRules = "orbvane.routing.rules.v1";
inline constexpr const char* kWhitelistServers = "orbvane.routing.whitelist_servers.v1";
inline constexpr const char* kProxyServers = "orbvane.routing.proxy_servers.v1";
inline constexpr const char* kManagedServers = "orbvane.servers.managed.v1";
inline constexpr const char* kRuServers = "orbvane.servers.ru.v1";
inline constexpr const char* kNonForeignServers = "orbvane.servers.nonforeign.v1";
inline constexpr const char* kServerGroups = "orbvane.servers.groups.v1";
inline constexpr const char* kLiveness = "orbvane.servers.liveness.v1";
inline constexpr const char* kNetTransport = "orbvane.net.transport.v1";
inline constexpr const char* kSplitTunnel = "orbvane.split_tunnel.v1";

// App preferences.
inline constexpr const char* kManualStop = "orbvane.app.user_manually_stopped.v1";
inline constexpr const char* kLocale = "orbvane.app.locale.v1";
inline constexpr const char* kThemeMode = "orbvane.app.theme_mode.v1";
inline constexpr const char* kLaunchOnBoot = "orbvane.app.launch_on_boot.v1";
inline constexpr const char* kLaunchMinimized = "orbvane.app.launch_minimized.v1";
inline constexpr const char* kShowNotification = "orbvane.app.show_notification.v1";
inline constexpr const char* kAutoUpdate = "orbvane.app.auto_update.v1";
inline constexpr const char* kBetaChannel = "orbvane.app.beta_channel.v1";
inline constexpr const char* kAutostartSeeded = "orbvane.app.autostart_seeded.v1";
inline constexpr const char* kDataNoticeSeen = "orbvane.app.data_notice_seen.v1";
inline constexpr const char* kNotifiedSystemMessageId = "orbvane.app.notified_system_message_id.v1";
inline constexpr const char* kPasteTextFormat = "orbvane.app.paste_text_fmt.v1";
inline constexpr const char* kPasteImageFormat = "orbvane.app.paste_image_fmt.v1";
inline constexpr const char* kPasteAsFile = "orbvane.app.paste_as_file.v1";
inline constexpr const char* kPhotoFit = "orbvane.app.photo_fit.v1";
inline constexpr const char* kAmsterdamDone = "orbvane.provisioning.amsterdam_done.v1";
inline constexpr const char* kActiveMock = "orbvane.mock.active.v1";
inline constexpr const char* kMockFavorites = "orbvane.mock.favorites.v1";
inline constexpr const char* kLastShareDir = "fs_last_share_dir";
inline constexpr const char* kDefaultCameraName = "camera_default_name";

// The file-server controller's keys (per slot; read here).
inline constexpr const char* kFsRoot = "fs_root";
inline constexpr const char* kFsRunning = "fs_running";
inline constexpr const char* kFsRemoteEnabled = "fs_remote_enabled";
inline constexpr const char* kFsSyncDevices = "fs_sync_devices";

// The own-server settings, held by SelfServerRepository. The two parameter
// records live in the keychain; the daemon reads the probe list from the
// preference file.
inline constexpr const char* kSelfServerParams = "orbvane.selfserver.params.v1";
inline constexpr const char* kSelfServerWgParams = "orbvane.selfserver.wg_params.v1";
inline constexpr const char* kSelfServerWanted = "orbvane.selfserver.wanted.v1";
inline constexpr const char* kSelfServerWgWanted = "orbvane.selfserver.wg_wanted.v1";
inline constexpr const char* kSelfServerAutostart = "orbvane.selfserver.autostart.v1";
inline constexpr const char* kSelfServerWgAutostart = "orbvane.selfserver.wg_autostart.v1";
inline constexpr const char* kSelfServerExternalHost = "orbvane.selfserver.external_host.v1";
inline constexpr const char* kSelfServerLocalServerId = "orbvane.selfserver.local_server_id.v1";
inline constexpr const char* kSelfServerHomeRoute = "orbvane.selfserver.home_route.v1";
inline constexpr const char* kSelfServerInternetRouteIds = "orbvane.selfserver.internet_route_ids.v1";
inline constexpr const char* kSelfServerMyServerIds = "orbvane.selfserver.my_server_ids.v1";
inline constexpr const char* kSelfServerLanSubnets = "orbvane.selfserver.lan_subnets.v1";
inline constexpr const char* kSelfServerLanProbes = "orbvane.selfserver.lan_probes.v1";
inline constexpr const char* kSelfServerActiveLan = "orbvane.selfserver.active_lan.v1";

} // namespace orbvane::prefkeys
