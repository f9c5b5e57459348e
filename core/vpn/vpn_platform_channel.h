#pragma once

#include "channel/method_channel.h"
#include "core/vpn/app_version_info.h"
#include "core/vpn/boot_vpn_status.h"
#include "core/vpn/installed_app.h"
#include "core/vpn/oem_info.h"
#include "core/vpn/shared_items.h"
#include "core/vpn/update_state.h"
#include "core/vpn/vpn_start_request.h"
#include "core/vpn/vpn_state.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace orbvane {

class ChannelMessenger;
class VpnStatusStream;

// The app library's door to the runner: one thin wrapper per method of
// "orbvane/vpn", and the tunnel status of "orbvane/vpn_status".
//
// The runner handles only some of the methods, so the wrappers differ in
// what a failed call gives. Each says so: "passes errors on" lets the
// runner's error (PlatformException) and the missing handler
// (MissingPluginException) reach the caller; the others turn the named
// failures into the value given. Any other failure (a reply of the wrong
// kind, PlatformReplyError) reaches the caller unless the wrapper swallows
// every error.
//
// Holds no state: calls may overlap, each is answered on its own. Lives on
// the event loop, as long as the messenger.
class VpnPlatformChannel {
public:
    static constexpr const char* kMethodChannel = "orbvane/vpn";
    static constexpr const char* kStatusChannel = "orbvane/vpn_status";

    explicit VpnPlatformChannel(ChannelMessenger& messenger);

    // --- tunnel and helper ------------------------------------------------
    // Passes errors on (no helper and nothing to install it from:
    // VpnHelperMissing); no answer reads as false.
    QCoro::Task<bool> prepare();
    // Passes errors on.
    QCoro::Task<void> startVpn(VpnStartRequest request);
    // Passes errors on.
    QCoro::Task<void> stopVpn();
    // No answer: disconnected. Missing: disconnected; the runner's error is
    // passed on.
    QCoro::Task<VpnState> getStatus();
    // Missing: off, no owner; the runner's error is passed on.
    QCoro::Task<BootVpnStatus> getBootVpn();
    // Passes errors on.
    QCoro::Task<void> setBootVpn(bool enabled);
    // Each item as text. Missing: empty; the runner's error is passed on.
    QCoro::Task<QStringList> getLogs();
    // Missing: ignored; the runner's error is passed on.
    QCoro::Task<void> clearLogs();
    // Any failure: false.
    QCoro::Task<bool> isUserStopped();
    // The current network's name; empty reads as none. Missing or the
    // runner's error: none.
    QCoro::Task<std::optional<QString>> getNetworkKey();
    // Never fails.
    QCoro::Task<void> appLog(QString tag, QString msg);
    // No headless engine runs beside this app: false, nothing is sent.
    QCoro::Task<bool> headlessEngineAlive();

    // --- own servers --------------------------------------------------------
    // Pass errors on.
    QCoro::Task<void> startSelfServer(QString config, qint64 port);
    QCoro::Task<void> startSelfServerWg(QString config, qint64 port, QString lan, QString wgnet, bool allowLan);
    // Missing: ignored; the runner's error is passed on.
    QCoro::Task<void> stopSelfServer();
    QCoro::Task<void> stopSelfServerWg();
    // "running" or "stopped"; no answer, missing or the runner's error:
    // "stopped".
    QCoro::Task<QString> selfServerStatus();
    QCoro::Task<QString> selfServerWgStatus();
    // {privateKey, publicKey}, a null value as empty text. Missing or the
    // runner's error: empty.
    QCoro::Task<QMap<QString, QString>> selfServerGenKeys();
    QCoro::Task<QMap<QString, QString>> selfServerWgGenKeys();

    // --- overlays, tray mirror and window -----------------------------------
    // All: missing ignored, the runner's error passed on, unless told.
    QCoro::Task<void> setFloatingOverlay(bool enabled, QVariantList targets = {}, qint64 accounts = 1);
    QCoro::Task<void> setFolderLauncherOverlay(bool enabled, QVariantList targets = {}, qint64 accounts = 1);
    QCoro::Task<void> setScreenshotOverlay(bool enabled, QVariantList targets = {}, qint64 accounts = 1,
                                           QString hint = {});
    QCoro::Task<void> setPhotoOverlay(bool enabled, QVariantList targets = {}, qint64 accounts = 1, QString hint = {});
    QCoro::Task<void> setNotesOverlay(bool enabled, QVariantList targets = {}, qint64 accounts = 1, QString hint = {});
    QCoro::Task<void> setVoiceOverlay(bool enabled, QVariantList targets = {}, qint64 accounts = 1, QString hint = {});
    QCoro::Task<void> setTextNoteOverlay(bool enabled, QVariantList targets = {}, qint64 accounts = 1,
                                         QString hint = {});
    // The overlay method named `method` (one of the seven above), with
    // "hint" when one is given; another name throws AppError.
    QCoro::Task<void> setOverlay(QString method, bool enabled, QVariantList targets, qint64 accounts,
                                 std::optional<QString> hint);
    QCoro::Task<void> refreshRemoteFloatingOverlay();
    // "vpnStatus" is sent only when given.
    QCoro::Task<void> setTallowickTray(bool enabled, QVariantList slotList, qint64 accounts,
                                       std::optional<QString> vpnStatus = std::nullopt);
    QCoro::Task<void> setVoiceRecording(QString clientId, bool recording);
    QCoro::Task<void> moveToBackground();
    // "moveTaskToBack"; missing: moveToBackground(); the runner's error is
    // ignored.
    QCoro::Task<void> returnToPreviousApp();
    // Sends nothing for an empty message; missing and the runner's error
    // are ignored.
    QCoro::Task<void> showNativeToast(QString message);
    // Sends nothing for an empty text; never fails.
    QCoro::Task<void> notifySystemMessage(QString text);

    // --- system queries and settings ----------------------------------------
    // Trimmed; empty reads as none. Any failure: none.
    QCoro::Task<std::optional<QString>> getSystemUserName();
    // Missing or the runner's error: none.
    QCoro::Task<std::optional<QString>> deviceFingerprint();
    // Any failure: (0, "").
    QCoro::Task<AppVersionInfo> appVersion();
    // "getOemInfo"; any failure: the defaults.
    QCoro::Task<OemInfo> oemInfo();
    // Missing or the runner's error: false.
    QCoro::Task<bool> isTv();
    // No answer or any failure: true.
    QCoro::Task<bool> isIgnoringBatteryOptimizations();
    // Never fail.
    QCoro::Task<void> requestIgnoreBatteryOptimizations();
    QCoro::Task<void> openDevSettings();
    QCoro::Task<void> openAppDetailsSettings();
    QCoro::Task<void> openAutostartSettings();
    QCoro::Task<void> stopMockLocation();
    // Any failure: false.
    QCoro::Task<bool> isMockRunning();
    QCoro::Task<bool> isMockLocationAvailable();
    QCoro::Task<bool> startMockLocation(double lat, double lng, QString name);
    // Never fail.
    QCoro::Task<void> setShowNotification(bool value);
    QCoro::Task<void> setLaunchOnBoot(bool value);
    QCoro::Task<void> setLaunchMinimized(bool value);
    QCoro::Task<void> scheduleAutoUpdate(bool enabled);
    QCoro::Task<void> setBetaChannel(bool beta);
    // "started", "busy" or "error"; "sha" is sent only with a digest. Any
    // failure: "error".
    QCoro::Task<QString> downloadAndInstall(QString url, QString version, qint64 size,
                                            std::optional<QString> sha = std::nullopt);
    // Any failure: (0, "idle").
    QCoro::Task<UpdateState> getUpdateState();
    // Any failure: false.
    QCoro::Task<bool> openDownloadedInstaller();
    // Missing: empty; the runner's error is passed on, and so is an entry
    // InstalledApp::fromMap cannot read.
    QCoro::Task<QList<InstalledApp>> getInstalledApps(bool includeSystem);
    // None when cancelled. Missing: none; the runner's error is passed on.
    QCoro::Task<std::optional<InstalledApp>> pickAppFromDisk();
    // An encoded icon. Missing: none; the runner's error is passed on.
    QCoro::Task<std::optional<QString>> getAppIcon(QString packageName);
    // Missing or the runner's error: nothing shared.
    QCoro::Task<SharedItems> consumePendingSharedItems();
    // Missing or the runner's error: false.
    QCoro::Task<bool> consumeOverlayOpenedApp();
    // Empty reads as none. Missing or the runner's error: none.
    QCoro::Task<std::optional<QString>> consumePendingOverlayAction();

    // --- status ----------------------------------------------------------------
    // A new stream of the tunnel's state; nothing happens until it listens.
    std::unique_ptr<VpnStatusStream> statusStream();

private:
    // Which failures of a call give the wrapper's fallback value.
    enum class Fallback {
        none,                // every failure reaches the caller
        onMissing,           // the missing handler
        onMissingOrPlatform, // the missing handler and the runner's error
        onAny,               // every failure
    };

    template <typename T>
    QCoro::Task<T> ask(QString method, QVariant arguments, Fallback fallback, T otherwise,
                       std::function<T(const QVariant&)> read);
    QCoro::Task<void> tell(QString method, QVariant arguments, Fallback fallback);
    static bool fallsBack(Fallback fallback, const std::exception_ptr& failure);

    ChannelMessenger& _messenger;
    MethodChannel _methods;
};

} // namespace orbvane
