#pragma once

#include "core/util/timer_source.h"
#include "core/vpn/vpn_state.h"
#include "features/home/home_account_sync.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace orbvane {

class AppContainer;
class HomeIntake;
class HomeProbes;

// The session's flags and counters, as the devtool prints them and tests
// read them.
struct HomeSessionState {
    bool acSucceeded = false;
    bool acDone = false;
    bool acRunning = false;
    int acAttempt = 0;
    std::optional<qint64> acRearmedAt;
    bool registerTried = false;
    int reconnectAttempt = 0;
    std::optional<qint64> connectedSince;
    bool probeSettling = false;
    bool healthProbeRunning = false;
    int healthFailures = 0;
    bool altProbing = false;
};

// The controller of the app's foreground session, without widgets: the
// container's HomeSessionService creates one as the app starts and disposes
// it when the container goes (the devtool and the tests make their own).
// While it lives it
// - runs the first-frame sequence once (firstFrameShown()): intake, system
//   message, the floating buttons, the runner's app settings, device
//   registration and name, pings, auto-connect, the account's servers, the
//   slot autostart, the other accounts, the folder sync, a health probe,
//   the RU-bypass apps and the overlay action;
// - every 120 s syncs the account's servers, measures pings, reconciles
//   the tunnel and re-arms auto-connect, kicks the slot autostart and syncs
//   the other accounts; every 5 s while connected probes the tunnel's
//   health (one probe run at a time) and heals it (whitelist server,
//   alternative server, reconnect avoiding the last automatic pick);
// - on every return to the foreground does most of that again;
// - follows the VPN status (reconnects after 5, 10, 30, 60, 60 … s) and
//   the default server (auto-connects once one is chosen).
//
// Creation and disposal (HomeSessionService's part):
//     _session = HomeSession::create(container, probes, {.showHealNotice = ...});
//     ... right after: _session->firstFrameShown();
//     ... when the container goes: _session->dispose(); _session.reset();
// Disposal stops every timer and listener; work already started runs on to
// its end (each step checks mounted() where it matters) and keeps the
// object alive until then. The ping report hook stays installed.
//
// Every timer comes from the container's TimerSource, every "now" from its
// clock, so a manual clock drives a whole session. Lives on the event loop.
class HomeSession : public std::enable_shared_from_this<HomeSession> {
public:
    struct Hooks {
        // Shared items and overlay actions; none: a HomeIntake that takes
        // nothing.
        HomeIntake* intake = nullptr;
        // Shows a short heal notice (the catalogue key: "homeWhitelistSwitch",
        // "homeFoundFaster" or "homeNoConnectionTrying") in the view's
        // snack-bar host, replacing what it shows. Called only while the
        // session is mounted and the app is in the foreground.
        std::function<void(const QString& messageKey)> showHealNotice;
        // Told each VPN controller operation the session starts, with its
        // arguments: "connect" {fresh, userInitiated}, "reconnectAvoiding"
        // {avoid, group}, "switchToServer" {id}, "reapplyIfActive" {}.
        std::function<void(const QString& operation, const QVariantMap& arguments)> onVpnOperation;
    };

    // Auto-connect retry delays in seconds (six retries at most).
    static constexpr qint64 kAutoConnectRetrySeconds[] = {3, 5, 8, 13, 20, 30};
    // Reconnect delays in seconds; the last one repeats.
    static constexpr qint64 kReconnectSeconds[] = {5, 10, 30, 60};
    static constexpr qint64 kSessionTickMs = 120000;
    static constexpr qint64 kHealthTickMs = 5000;
    static constexpr qint64 kProbeSettleMs = 3000;
    static constexpr qint64 kConnectedGuardMs = 22000;
    static constexpr int kFailuresBeforeReconnect = 3;
    static constexpr qint64 kRearmIntervalMs = 15000;
    static constexpr qint64 kStatusRefreshLimitMs = 8000;

    // Installs the ping report hook, the two session timers and the
    // listeners. PROBES and the hooks' intake must outlive the session.
    static std::shared_ptr<HomeSession> create(AppContainer& app, HomeProbes& probes, Hooks hooks);
    static std::shared_ptr<HomeSession> create(AppContainer& app, HomeProbes& probes);
    ~HomeSession();
    HomeSession(const HomeSession&) = delete;
    HomeSession& operator=(const HomeSession&) = delete;

    // The app has started (the name is the first frame's, after which it
    // ran when the home page started it): runs the first-frame sequence
    // (once; later calls do nothing).
    void firstFrameShown();
    // The application's state; only a change to Active counts as a return
    // to the foreground. Connected to QGuiApplication when one runs.
    void applicationStateChanged(Qt::ApplicationState state);
    void dispose();
    bool mounted() const { return _mounted; }
    HomeSessionState state() const;

    // --- session operations (each handles its own failures) ---------------
    QCoro::Task<void> maybeAutoConnect(std::optional<VpnState> statusOverride = std::nullopt);
    QCoro::Task<void> reconcileVpnOnResume();
    QCoro::Task<void> scheduleHealthProbe();
    QCoro::Task<bool> probeAndSwitchAlt();
    void probeServerPings();
    void maybeSyncFolders();
    QCoro::Task<void> seedRuBypassApps();
    QCoro::Task<void> seedAutostartAfterFirstConnect();
    void scheduleReconnect();
    HomeAccountSync& accountSync() { return _accountSync; }

private:
    HomeSession(AppContainer& app, HomeProbes& probes, Hooks hooks);
    void install();
    void launch(QCoro::Task<void> task, const char* what);
    QCoro::Task<void> runFirstFrame();
    QCoro::Task<void> pushAppSettings();
    void runSessionTick();
    void resume();
    QCoro::Task<void> syncOtherAccountsThenFolders();
    void syncOverlays();
    void kickSlotAutostart();
    QCoro::Task<void> acLog(QString message);
    QCoro::Task<void> autoConnectGates(std::optional<VpnState> statusOverride);
    void scheduleAutoConnectRetry();
    QCoro::Task<void> runHealthProbe();
    QCoro::Task<bool> tunnelHealthy();
    QCoro::Task<void> healUnhealthyTunnel();
    QCoro::Task<void> rememberNetworkTransport(QString serverId);
    QCoro::Task<void> reconnectNow();
    QCoro::Task<bool> reconnectAvoidingLastPick();
    void showHealNotice(const QString& key);
    void tellOperation(const QString& operation, const QVariantMap& arguments = {}) const;
    void statusChanged(std::optional<VpnState> previous, std::optional<VpnState> current);
    void defaultServerChanged(bool changedValue, bool hasValue);
    bool connected() const;

    AppContainer& _app;
    HomeProbes& _probes;
    Hooks _hooks;
    std::unique_ptr<HomeIntake> _defaultIntake;
    HomeAccountSync _accountSync;
    // Owns the listeners: destroyed at disposal, which ends them.
    std::unique_ptr<QObject> _listeners;
    bool _mounted = true;
    bool _firstFrameStarted = false;
    // Counted as in the foreground from the start, as when the home page
    // started it: a start with the window hidden then resumes only at the
    // second activation.
    bool _resumed = true;
    std::optional<VpnState> _seenStatus;
    std::optional<QString> _seenDefault;

    bool _acSucceeded = false;
    bool _acDone = false;
    bool _acRunning = false;
    int _acAttempt = 0;
    std::unique_ptr<TimerHandle> _acRetryTimer;
    std::optional<qint64> _acRearmedAt;
    int _reconnectAttempt = 0;
    std::unique_ptr<TimerHandle> _reconnectTimer;
    std::unique_ptr<TimerHandle> _syncTimer;
    std::unique_ptr<TimerHandle> _probeTimer;
    std::optional<qint64> _connectedSince;
    bool _probeSettling = false;
    // Covers a whole probe run, not only its settle wait: a run can outlast
    // the 5 s tick, and two runs would count one failure twice and could
    // start two reconnects.
    bool _healthProbeRunning = false;
    int _healthFailures = 0;
    bool _altProbing = false;
};

} // namespace orbvane
