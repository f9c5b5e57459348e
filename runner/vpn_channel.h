#pragma once

#include "channel/method_call.h"
#include "core/util/route_table.h"
#include "runner/daemon_answer.h"
#include "runner/daemon_installer.h"
#include "runner/daemon_timings.h"
#include "runner/helper_layout.h"
#include "runner/tallowick_tray_bridge.h"
#include "runner/tray_controller.h"
#include "runner/update_manager.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace orbvane {

class CallArguments;
class ChannelMessenger;
class DaemonOperations;
class EventChannel;
class FloatingButtons;
struct OverlayEnvironment;
class HelperClient;
class LoginItem;
class MethodChannel;
class RunnerDefaults;
class VpnStatusStreamHandler;
class WorkQueue;

struct VpnChannelDependencies {
    // Both must outlive the channel.
    RunnerDefaults& defaults;
    const LoginItem& loginItem;
    HelperLayout helper;
    DaemonTimings timings = {};
    DaemonInstaller::Options installer = {};
    UpdateManager::Options update = {};
    // Brings the main window forward for the status-bar item and the
    // sibling tray; without one only "forceRedraw" goes to the app.
    TrayController::RaiseWindow raiseWindow = {};
    // The floating buttons' desktop; the real one when none (tests put a
    // fake one in; it must outlive the channel).
    const OverlayEnvironment* overlayEnvironment = nullptr;
};

// The runner's side of "orbvane/vpn" and "orbvane/vpn_status": answers the
// app's platform calls and streams the helper daemon's status words back.
// Created once by the main window; lives as long as the process.
//
// Calls that talk to the daemon run one after another, in the order the
// app sent them, on the work queue "orbvane.vpn.work"; every answer is
// given on the main thread. The other calls are answered on the spot.
// Methods this runner does not handle get the missing-method answer, which
// the app reads as its neutral default.
class VpnChannel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kWorkQueueName = "orbvane.vpn.work";

    VpnChannel(ChannelMessenger& messenger, VpnChannelDependencies dependencies, QObject* parent = nullptr);
    ~VpnChannel() override;

    MethodChannel& channel() const { return *_channel; }
    UpdateManager& updateManager() const { return *_update; }
    // The status-bar item; none without a widget application (a tool).
    TrayController* trayController() const { return _tray.get(); }
    TallowickTrayBridge& trayBridge() const { return *_bridge; }
    // The floating buttons; none without a widget application.
    FloatingButtons* floatingButtons() const { return _buttons.get(); }

signals:
    // The status fan-out, on the main thread: each word the daemon pushes,
    // and "disconnected" when its connection ends. The app receives the
    // same words on "orbvane/vpn_status".
    void statusChanged(const QString& word);

private:
    using WorkMethod = DaemonAnswer (*)(DaemonOperations& operations, const CallArguments& arguments);
    using Method = QCoro::Task<QVariant> (VpnChannel::*)(MethodCall call);
    static const RouteTable<QString, WorkMethod>& daemonMethods();
    static const RouteTable<QString, Method>& methods();

    // Throws MissingPluginException for a method the runner does not handle.
    QCoro::Task<QVariant> handle(MethodCall call);
    QCoro::Task<QVariant> onWorkQueue(WorkMethod method, MethodCall call);
    // On the reader thread of the daemon connection.
    void fanOutStatus(const QString& word);

    QCoro::Task<QVariant> getInstalledApps(MethodCall call);
    QCoro::Task<QVariant> pickAppFromDisk(MethodCall call);
    QCoro::Task<QVariant> appVersion(MethodCall call);
    QCoro::Task<QVariant> getSystemUserName(MethodCall call);
    QCoro::Task<QVariant> deviceFingerprint(MethodCall call);
    QCoro::Task<QVariant> openUrl(MethodCall call);
    QCoro::Task<QVariant> moveToBackground(MethodCall call);
    QCoro::Task<QVariant> setLaunchOnBoot(MethodCall call);
    QCoro::Task<QVariant> setLaunchMinimized(MethodCall call);
    QCoro::Task<QVariant> downloadAndInstall(MethodCall call);
    QCoro::Task<QVariant> getUpdateState(MethodCall call);
    QCoro::Task<QVariant> setShowNotification(MethodCall call);
    QCoro::Task<QVariant> setVpnOwnedByOther(MethodCall call);
    QCoro::Task<QVariant> setTallowickTray(MethodCall call);
    // The nine overlay setters: answered with null at once, applied after.
    QCoro::Task<QVariant> setOverlay(MethodCall call);
    // Calls that have no effect here and answer a fixed value.
    QCoro::Task<QVariant> answerNull(MethodCall call);
    QCoro::Task<QVariant> answerTrue(MethodCall call);
    QCoro::Task<QVariant> answerFalse(MethodCall call);

    RunnerDefaults& _defaults;
    const LoginItem& _loginItem;
    std::unique_ptr<HelperClient> _helper;
    std::unique_ptr<VpnStatusStreamHandler> _streamHandler;
    std::unique_ptr<DaemonInstaller> _installer;
    std::unique_ptr<DaemonOperations> _operations;
    std::unique_ptr<WorkQueue> _work;
    std::unique_ptr<MethodChannel> _channel;
    std::unique_ptr<EventChannel> _statusChannel;
    std::unique_ptr<UpdateManager> _update;
    std::unique_ptr<TrayController> _tray;
    std::unique_ptr<TallowickTrayBridge> _bridge;
    std::unique_ptr<FloatingButtons> _buttons;
};

} // namespace orbvane
