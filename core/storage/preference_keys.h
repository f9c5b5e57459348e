#pragma once

#include "core/storage/preference_key.h"

#include <QString>
#include <QStringList>

#include <optional>

// Every key of the settings repositories, with the type of its value, what
// an absent key reads as, and its scope: global, per slot (SlotKey, stored
// under scopedKey()) or the keychain (SecretKey). A new setting is one line
// here; its getter and setter read and write it through PreferenceStore's
// value()/setValue().
namespace orbvane::prefkeys {

using OptionalText = std::optional<QString>;

// Account slots.
inline const PreferenceKey<QString> kAccountsList{"orbvane.accounts.list.v1"};
inline const PreferenceKey<OptionalText> kAccountsActive{"orbvane.accounts.active.v1"};
inline const PreferenceKey<QString> kLegacyClientId{"orbvane.accounts.legacy_client_id.v1"};
inline const PreferenceKey<QString> kProvisioningClientId{"orbvane.provisioning.client_id.v1"};
inline const PreferenceKey<OptionalText> kVpnOwner{"orbvane.accounts.vpn_owner.v1"};
inline const SlotKey<OptionalText> kAccountEmail{"orbvane.billing.account_email.v1"};
inline constexpr SecretKey kAccessToken{"orbvane.billing.access_token.v1", KeyScope::perSlot};
inline constexpr SecretKey kRefreshToken{"orbvane.billing.refresh_token.v1", KeyScope::perSlot};
inline constexpr SecretKey kAccountPassword{"orbvane.billing.account_password.v1", KeyScope::perSlot};
inline const SlotKey<std::optional<qint64>> kDeviceId{"orbvane.billing.device_id.v1"};
inline const SlotKey<bool> kRemoteAccessAutostart{"orbvane.app.remote_access_autostart.v1"};
inline const SlotKey<bool> kAutoConnectOnLaunch{"orbvane.app.auto_connect_on_launch.v1"};

// The user's servers: one JSON array, held by ServerRepository.
inline const PreferenceKey<QString> kServers{"orbvane.servers.v1"};

// Quick buttons and their placement.
inline const SlotKey<bool> kFloatingButton{"orbvane.app.floating_button.v1"};
inline const SlotKey<bool> kRemoteFloatingButton{"orbvane.app.remote_floating_button.v1"};
inline const SlotKey<bool> kFolderLauncher{"orbvane.app.folder_launcher.v1"};
inline const SlotKey<bool> kScreenshotButton{"orbvane.app.screenshot_button.v1"};
inline const SlotKey<bool> kPhotoButton{"orbvane.app.photo_button.v1"};
inline const SlotKey<bool> kNotesButton{"orbvane.app.notes_button.v1"};
inline const SlotKey<bool> kTextNoteButton{"orbvane.app.text_note_button.v1"};
inline const SlotKey<bool> kVoiceButton{"orbvane.app.voice_button.v1"};
inline const PreferenceKey<bool> kFloatingFlagsMigrated{"orbvane.app.floating_flags_migrated.v2"};
inline const ChoiceKey kButtonsPlace{"orbvane.app.buttons_place.v1", QStringLiteral("both"), {"float", "tray", "both"}};

// Routing. Keys marked "older" are only read, as the fallback of their
// successor.
inline const PreferenceKey<OptionalText> kDefaultServer{"orbvane.routing.default_server.v1"};
inline const PreferenceKey<OptionalText> kLastAutoResolvedId{"orbvane.auto.lastResolvedId.v1"};
inline const PreferenceKey<bool> kKillSwitch{"orbvane.routing.kill_switch.v1"};
inline const PreferenceKey<OptionalText> kAdBlock{"orbvane.routing.ad_block.v1"};
inline const PreferenceKey<QStringList> kForceTunnel{"orbvane.routing.force_tunnel_server.v1"};
inline const PreferenceKey<OptionalText> kRuRouteTarget{"orbvane.routing.ru_route_target.v1"};
inline const PreferenceKey<OptionalText> kRussiaRouteMode{"orbvane.routing.russia_route_mode.v1"}; // older
inline const PreferenceKey<std::optional<bool>> kBypassRussia{"orbvane.routing.bypass_russia.v1"}; // older
inline const PreferenceKey<std::optional<QStringList>> kRuDomainsServer{"orbvane.routing.ru_domains_server.v1"};
inline const PreferenceKey<QStringList> kRuDomains{"orbvane.routing.ru_domains.v1"}; // older
inline const PreferenceKey<QStringList> kRuDomainsAdded{"orbvane.routing.ru_domains_added.v1"};
inline const PreferenceKey<QStringList> kRuDomainsRemoved{"orbvane.routing.ru_domains_removed.v1"};
inline const PreferenceKey<bool> kRuWideDomains{"orbvane.routing.ru_wide_domains.v1"};
inline const PreferenceKey<std::optional<QStringList>> kRuAppsAuto{"orbvane.routing.ru_apps_auto.v1"};
inline const PreferenceKey<QStringList> kRuBypassPackages{"orbvane.routing.ru_bypass_packages.v1"}; // older
inline const PreferenceKey<QStringList> kRuAppsAdded{"orbvane.routing.ru_apps_added.v1"};
inline const PreferenceKey<QStringList> kRuAppsRemoved{"orbvane.routing.ru_apps_removed.v1"};
inline const PreferenceKey<QStringList> kRuRuleApplied{"orbvane.routing.ru_rule_applied.v1"};
inline const PreferenceKey<QString> kRules{"orbvane.routing.rules.v1"};
inline const PreferenceKey<QStringList> kWhitelistServers{"orbvane.routing.whitelist_servers.v1"};
inline const PreferenceKey<QStringList> kProxyServers{"orbvane.routing.proxy_servers.v1"};
inline const PreferenceKey<QStringList> kManagedServers{"orbvane.servers.managed.v1"};
inline const PreferenceKey<QStringList> kRuServers{"orbvane.servers.ru.v1"};
inline const PreferenceKey<QStringList> kNonForeignServers{"orbvane.servers.nonforeign.v1"};
inline const PreferenceKey<QString> kServerGroups{"orbvane.servers.groups.v1"};
inline const PreferenceKey<QString> kLiveness{"orbvane.servers.liveness.v1"};
inline const PreferenceKey<QString> kNetTransport{"orbvane.net.transport.v1"};
inline const PreferenceKey<QString> kSplitTunnel{"orbvane.split_tunnel.v1"};

// App preferences.
inline const PreferenceKey<bool> kManualStop{"orbvane.app.user_manually_stopped.v1"};
inline const PreferenceKey<OptionalText> kLocale{"orbvane.app.locale.v1"};
inline const PreferenceKey<QString> kThemeMode{"orbvane.app.theme_mode.v1", QStringLiteral("system")};
inline const PreferenceKey<bool> kLaunchOnBoot{"orbvane.app.launch_on_boot.v1"};
inline const PreferenceKey<bool> kLaunchMinimized{"orbvane.app.launch_minimized.v1"};
inline const PreferenceKey<bool> kShowNotification{"orbvane.app.show_notification.v1", true};
inline const PreferenceKey<bool> kAutoUpdate{"orbvane.app.auto_update.v1"};
inline const PreferenceKey<bool> kBetaChannel{"orbvane.app.beta_channel.v1"};
inline const PreferenceKey<bool> kAutostartSeeded{"orbvane.app.autostart_seeded.v1"};
inline const PreferenceKey<bool> kDataNoticeSeen{"orbvane.app.data_notice_seen.v1"};
inline const PreferenceKey<qint64> kNotifiedSystemMessageId{"orbvane.app.notified_system_message_id.v1"};
inline const ChoiceKey kPasteTextFormat{"orbvane.app.paste_text_fmt.v1", QStringLiteral("txt"), {"txt", "md"}};
inline const ChoiceKey kPasteImageFormat{"orbvane.app.paste_image_fmt.v1", QStringLiteral("jpg"), {"jpg", "png"}};
inline const PreferenceKey<bool> kPasteAsFile{"orbvane.app.paste_as_file.v1", true};
inline const ChoiceKey kPhotoFit{"orbvane.app.photo_fit.v1", QStringLiteral("fit"), {"fit", "width", "height", "auto"}};
inline const PreferenceKey<bool> kAmsterdamDone{"orbvane.provisioning.amsterdam_done.v1"};
inline const PreferenceKey<OptionalText> kActiveMock{"orbvane.mock.active.v1"};
inline const PreferenceKey<QStringList> kMockFavorites{"orbvane.mock.favorites.v1"};
inline const PreferenceKey<QString> kLastShareDir{"fs_last_share_dir"};
// The addresses peer links gather ICE candidates on; empty: automatic
// (every interface).
inline const PreferenceKey<QStringList> kP2pIceLocalAddresses{"orbvane.p2p.ice_local_addresses.v1"};
// The file manager shows hidden files.
inline const PreferenceKey<bool> kShowHiddenFiles{"fb_show_hidden"};
inline const PreferenceKey<QString> kDefaultCameraName{"camera_default_name"};

// The app lock (its PIN record lives in the keychain). A PIN was set: the
// lock then never opens just because the keychain cannot be read. Wrong
// PINs in a row, and until when (ms since the epoch) the next one waits.
inline const PreferenceKey<bool> kAppLockPinSet{"orbvane.app_lock.pin_set.v1"};
inline const PreferenceKey<qint64> kAppLockWrongPins{"orbvane.app_lock.wrong_pins.v1"};
inline const PreferenceKey<qint64> kAppLockWaitUntil{"orbvane.app_lock.wait_until_ms.v1"};

// The file-server controller's keys (the first four are read here too).
inline const SlotKey<QString> kFsRoot{"fs_root"};
inline const SlotKey<bool> kFsRunning{"fs_running"};
inline const SlotKey<bool> kFsRemoteEnabled{"fs_remote_enabled"};
inline const SlotKey<bool> kFsSyncDevices{"fs_sync_devices", true};
inline const SlotKey<QString> kFsUser{"fs_user", QStringLiteral("orbvane")};
inline constexpr SecretKey kFsPass{"fs_pass", KeyScope::perSlot};
inline const SlotKey<std::optional<qint64>> kFsPort{"fs_port"};
inline const SlotKey<qint64> kFsRemoteAutoOffMin{"fs_remote_autooff_min"};
inline const SlotKey<bool> kFsReadOnly{"fs_read_only"};
inline const SlotKey<QString> kFsRemoteCode{"fs_remote_code"};
inline const SlotKey<QString> kFsAccountLogin{"fs_account_login"};
inline const SlotKey<QString> kFsDeviceKey{"fs_device_key"};
inline const SlotKey<QString> kFsDeviceName{"fs_device_name"};
inline const SlotKey<bool> kFsRemoteAutoOnce{"fs_remote_auto_once"};
inline const SlotKey<bool> kFsJoinPending{"fs_join_pending"};
inline const SlotKey<qint64> kFsTrashDays{"fs_trash_days", 3};
inline const SlotKey<bool> kFsSyncIndexed{"fs_sync_indexed", true};
inline const SlotKey<bool> kFsIndexMigrated{"fs_index_migrated"};
inline const SlotKey<QString> kFsFolderShares{"fs_folder_shares_v2"};
inline const SlotKey<QString> kFsPreferredRelay{"fs_preferred_relay"};
// A password saved on this device that the account server has not yet
// taken: the account's file password must not overwrite it meanwhile.
inline const SlotKey<bool> kFsPasswordPushPending{"fs_password_push_pending"};
inline const SlotKey<QString> kFsDirectEps{"fs_direct_eps"};
// The peer list the last sync pass was given.
inline const SlotKey<QStringList> kFsPeerDevices{"fs_peer_devices"};
inline const PreferenceKey<QString> kFsRelayHosts{"fs_relay_hosts"};
inline const PreferenceKey<QString> kFsRelayRegions{"fs_relay_regions"};
inline const PreferenceKey<QString> kFsRelayWeights{"fs_relay_weights"};
// Followed by a device key; one list of paths per device.
inline constexpr const char* kFsSyncManifestPrefix = "fs_sync_manifest_";
// Followed by a device key: the device's index version at its last synced
// full fetch, and this device's own index version just before that sync.
inline constexpr const char* kFsSyncRemoteVersionPrefix = "fs_sync_rver_";
inline constexpr const char* kFsSyncLocalVersionPrefix = "fs_sync_lver_";
// Followed by a device key: a peer's index version as older builds kept it;
// only removed now, with the slot's sync records.
inline constexpr const char* kFsSyncPeerVersionPrefix = "fs_sync_ver_";

// The own-server settings, held by SelfServerRepository. The daemon reads
// the probe list from the preference file.
inline constexpr SecretKey kSelfServerParams{"orbvane.selfserver.params.v1", KeyScope::global};
inline constexpr SecretKey kSelfServerWgParams{"orbvane.selfserver.wg_params.v1", KeyScope::global};
inline const PreferenceKey<bool> kSelfServerWanted{"orbvane.selfserver.wanted.v1"};
inline const PreferenceKey<bool> kSelfServerWgWanted{"orbvane.selfserver.wg_wanted.v1"};
inline const PreferenceKey<bool> kSelfServerAutostart{"orbvane.selfserver.autostart.v1"};
inline const PreferenceKey<bool> kSelfServerWgAutostart{"orbvane.selfserver.wg_autostart.v1"};
inline const PreferenceKey<OptionalText> kSelfServerExternalHost{"orbvane.selfserver.external_host.v1"};
inline const PreferenceKey<OptionalText> kSelfServerLocalServerId{"orbvane.selfserver.local_server_id.v1"};
inline const PreferenceKey<OptionalText> kSelfServerHomeRoute{"orbvane.selfserver.home_route.v1"};
inline const PreferenceKey<QStringList> kSelfServerInternetRouteIds{"orbvane.selfserver.internet_route_ids.v1"};
inline const PreferenceKey<QStringList> kSelfServerMyServerIds{"orbvane.selfserver.my_server_ids.v1"};
inline const PreferenceKey<QStringList> kSelfServerLanSubnets{"orbvane.selfserver.lan_subnets.v1"};
inline const PreferenceKey<QStringList> kSelfServerLanProbes{"orbvane.selfserver.lan_probes.v1"};
inline const PreferenceKey<OptionalText> kSelfServerActiveLan{"orbvane.selfserver.active_lan.v1"};

// Every secret: values of these keys (in any scoped form) found in the
// preference store by older versions are moved to the keychain.
inline constexpr SecretKey kSecrets[] = {kAccessToken,      kRefreshToken,       kAccountPassword,
                                         kSelfServerParams, kSelfServerWgParams, kFsPass};

} // namespace orbvane::prefkeys
