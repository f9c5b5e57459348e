/*
 * Keeps the tunnel and the account in step while the application runs: it connects at launch,
 * probes a live tunnel and repairs it, and reconnects after a drop. Work is set off by the first
 * frame, by two periodic timers, by the application becoming active, and by changes of the VPN
 * status or the default server. These events launch detached coroutines that share the latches and
 * counters of the session, and the longer ones test _mounted between steps because dispose() may
 * have run during a wait. Auto-connect passes a row of gates before connect(); a failed health
 * probe leads to a switch or a reconnect.
 */
#include "features/home/home_session.h"

#include "core/app/account_records.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/fileserver/file_server_controller.h"
#include "core/fileserver/slot_autostart_service.h"
#include "core/network/billing_api_service.h"
#include "core/network/update_check_notifier.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/ru_apps_bypass_notifier.h"
#include "core/storage/routing_repository.h"
#include "core/util/ignoring_failure.h"
#include "core/util/log_categories.h"
#include "core/util/provider_listener_safety.h"
#include "core/vpn/flag_notifier.h"
#include "core/vpn/server_ids.h"
#include "core/vpn/server_liveness_notifier.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/timer_wait.h"
#include "core/vpn/vpn_controller.h"
#include "core/vpn/vpn_helper_missing.h"
#include "core/vpn/vpn_owned_by_other_account.h"
#include "core/vpn/vpn_permission_denied.h"
#include "core/vpn/vpn_platform_channel.h"
#include "core/vpn/vpn_status_notifier.h"
#include "features/container/app_container.h"
#include "features/home/home_intake.h"
#include "features/home/home_probes.h"
#include "features/home/vpn_action_flags.h"
#include "features/preferences/app_preference_notifiers.h"
#include "features/preferences/auto_connect_on_launch_notifier.h"
#include "features/preferences/launch_on_boot_notifier.h"
#include "features/tray/quick_button_notifiers.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QSet>

namespace orbvane {
namespace {

// Tag under which acLog() writes the gates passed and the outcomes through the platform channel.
const QString kAutoConnectTag = QStringLiteral("AutoConnect");

// The floating buttons in the order the session syncs them.
constexpr QuickButtonNotifier::Kind kOverlayOrder[] = {
    QuickButtonNotifier::Kind::floating,   QuickButtonNotifier::Kind::remoteFloating,
    QuickButtonNotifier::Kind::screenshot, QuickButtonNotifier::Kind::photo,
    QuickButtonNotifier::Kind::notes,      QuickButtonNotifier::Kind::voice,
    QuickButtonNotifier::Kind::textNote,
};

// "VpnState.connected"; "null" for none.
QString stateText(const std::optional<VpnState>& state)
{
    // The enumerator's value is used as an index, so enumNames() has to list the names in
    // enumerator order, counted from 0.
    return state ? QStringLiteral("VpnState.") + enumNames(*state).at(int(*state)) : QStringLiteral("null");
}

// Writes an absent id as the word null, so that a log line tells a missing owner from an empty
// one.
QString optionalText(const std::optional<QString>& text)
{
    return text.value_or(QStringLiteral("null"));
}

QString flagText(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

// Connecting counts as up, so a start already under way is not met with a second one.
// reconnectNow() backs off on this, and the auto-connect gates take it as success.
bool isUpOrPaused(VpnState state)
{
    return state == VpnState::connected || state == VpnState::connecting || state == VpnState::paused;
}

// An absent text becomes an invalid QVariant, which lets the operation hook tell "no value" from
// an empty string.
QVariant optionalVariant(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace

// Construction and install() are separate steps because weak_from_this() is empty until a
// shared_ptr owns the object. Called from the constructor, install() would hand its timers and
// listeners a weak pointer that never locks.
std::shared_ptr<HomeSession> HomeSession::create(AppContainer& app, HomeProbes& probes, Hooks hooks)
{
    std::shared_ptr<HomeSession> session(new HomeSession(app, probes, std::move(hooks)));
    session->install();
    return session;
}

// With empty hooks the session falls back on its own intake, and heal notices and operation
// reports go nowhere, since both callbacks are tested before use.
std::shared_ptr<HomeSession> HomeSession::create(AppContainer& app, HomeProbes& probes)
{
    return create(app, probes, Hooks());
}

// The present status and default server count as already seen, so the first change signal is
// compared with the values at construction. Timers and listeners are not started here.
HomeSession::HomeSession(AppContainer& app, HomeProbes& probes, Hooks hooks)
    : _app(app), _probes(probes), _hooks(std::move(hooks)), _accountSync(app), _listeners(std::make_unique<QObject>()),
      _seenStatus(app.graph().vpnStatus().state()), _seenDefault(app.graph().defaultServerId().state())
{
    // An intake given in the hooks is merely borrowed and has to outlive its use here. The
    // fallback is owned by _defaultIntake, so later code can use _hooks.intake without a null
    // test.
    if (!_hooks.intake) {
        _defaultIntake = std::make_unique<HomeIntake>();
        _hooks.intake = _defaultIntake.get();
    }
}

HomeSession::~HomeSession()
{
    // Does nothing after an explicit dispose(), which has already cleared _mounted.
    dispose();
}

void HomeSession::install()
{
    // Measured pings reach the account server; the hook outlives the
    // session on purpose (pings measured elsewhere are reported too).
    _app.graph().vpnController().pinger().setOnServerPingsMeasured(
        [&billing = _app.core().billing()](QMap<QString, qint64> pings) {
            // QMap iterates in key order, so the report comes out sorted: {b: 40, a: 25} is sent
            // as (a, 25), (b, 40).
            QList<std::pair<QString, qint64>> entries;
            for (auto it = pings.cbegin(); it != pings.cend(); ++it)
                entries.append({it.key(), it.value()});
            ErrorReporter::runDetached(
                ignoringFailure(billing.reportServerPings(std::move(entries)), QStringLiteral("ping report")));
        });
    // Timers and listeners get a weak pointer. The session owns its timers and they own their
    // callbacks, so a strong pointer in there would form a cycle and the session would never be
    // destroyed.
    const std::weak_ptr<HomeSession> weak = weak_from_this();
    _syncTimer = _app.timers().periodic(kSessionTickMs, [weak] {
        if (const auto self = weak.lock())
            self->runSessionTick();
    });
    // Ticks while the tunnel is not connected are skipped, and scheduleHealthProbe() drops one
    // that falls into a probe still running.
    _probeTimer = _app.timers().periodic(kHealthTickMs, [weak] {
        if (const auto self = weak.lock(); self && self->connected())
            self->launch(self->scheduleHealthProbe(), "health probe");
    });
    // The cast gives null under a plain QCoreApplication; there is then no application state to
    // follow and resume() is not triggered.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(gui, &QGuiApplication::applicationStateChanged, _listeners.get(),
                         [weak](Qt::ApplicationState state) {
                             if (const auto self = weak.lock())
                                 self->applicationStateChanged(state);
                         });
    // The step is recorded at once but handled after the flush, with both ends captured by value.
    // For connecting, connected, error in quick succession statusChanged() thus still gets the
    // pairs (connecting, connected) and (connected, error). The outer lambda may use this because
    // its connection ends with _listeners, which dispose() destroys.
    QObject::connect(&_app.graph().vpnStatus(), &NotifierBase::changed, _listeners.get(), [this, weak] {
        const std::optional<VpnState> previous = _seenStatus;
        _seenStatus = _app.graph().vpnStatus().state();
        ProviderListenerSafety::afterProviderFlush(_listeners.get(), [weak, previous, current = _seenStatus] {
            if (const auto self = weak.lock())
                self->statusChanged(previous, current);
        });
    });
    QObject::connect(&_app.graph().defaultServerId(), &NotifierBase::changed, _listeners.get(), [this, weak] {
        const std::optional<QString> current = _app.graph().defaultServerId().state();
        // A signal without a new value is told apart here: a real change resets the failure
        // counters, while the mere presence of a value is enough to try auto-connect.
        const bool changedValue = current != _seenDefault;
        _seenDefault = current;
        ProviderListenerSafety::afterProviderFlush(_listeners.get(), [weak, changedValue, hasValue = bool(current)] {
            if (const auto self = weak.lock())
                self->defaultServerChanged(changedValue, hasValue);
        });
    });
}

// Can be called repeatedly. _mounted is cleared first, so that a coroutine resuming later stops at
// its next test; running ones are not cancelled. Dropping the timers and _listeners then keeps new
// work from being triggered.
void HomeSession::dispose()
{
    if (!_mounted)
        return;
    _mounted = false;
    _syncTimer.reset();
    _probeTimer.reset();
    _reconnectTimer.reset();
    _acRetryTimer.reset();
    _listeners.reset();
}

// A snapshot by value. The initialisation is positional, so this order has to follow the fields of
// HomeSessionState; swapping two neighbours of the same type would compile and mix them up.
HomeSessionState HomeSession::state() const
{
    return HomeSessionState{_acSucceeded,        _acDone,         _acRunning,
                            _acAttempt,          _acRearmedAt,    _accountSync.registerTried(),
                            _reconnectAttempt,   _connectedSince, _probeSettling,
                            _healthProbeRunning, _healthFailures, _altProbing};
}

// Runs a task without waiting for it, so the caller goes on whether it succeeds or not. QCoro
// tasks start when they are called, so the part up to the first suspension has already run by the
// time the task arrives here; what labels the job for ignoringFailure().
void HomeSession::launch(QCoro::Task<void> task, const char* what)
{
    ErrorReporter::runDetached(ignoringFailure(std::move(task), QString::fromLatin1(what)));
}

// An unknown status counts as not connected, as an empty optional never equals a value.
bool HomeSession::connected() const
{
    return _app.graph().vpnStatus().state() == VpnState::connected;
}

// Callers report just before they call the controller, so the hook learns of the attempt even when
// it then fails.
void HomeSession::tellOperation(const QString& operation, const QVariantMap& arguments) const
{
    if (_hooks.onVpnOperation)
        _hooks.onVpnOperation(operation, arguments);
}

// --- first frame, tick and resume ---------------------------------------------

void HomeSession::firstFrameShown()
{
    // firstFrameShown() may be called for each frame or page shown; the start sequence still runs
    // at most once per session, and not after dispose().
    if (_firstFrameStarted || !_mounted)
        return;
    _firstFrameStarted = true;
    launch(runFirstFrame(), "first frame");
}

// Launched steps run side by side, awaited ones fix the order: settings reach the platform and
// registration is tried before auto-connect, and account syncing follows it. The awaited network
// steps are wrapped in ignoringFailure(), so that a failed registration, for example, does not
// keep the tunnel from starting.
QCoro::Task<void> HomeSession::runFirstFrame()
{
    // Kept alive while it runs; once disposed (the application quitting) it
    // stops at its next step, as the container it works on may be gone.
    const auto keep = shared_from_this();
    launch(_hooks.intake->consumeSharedItems(), "shared items");
    launch(_accountSync.maybeNotifySystemMessage(), "system message");
    syncOverlays();
    auto pushing = pushAppSettings();
    co_await std::move(pushing);
    if (!_mounted)
        co_return;
    auto registering = ignoringFailure(_accountSync.maybeRegisterDevice(), QStringLiteral("registration"));
    co_await std::move(registering);
    if (!_mounted)
        co_return;
    launch(_accountSync.maybeFixLocalDeviceName(), "device name");
    probeServerPings();
    // The sync of managed servers below begins once this attempt has returned, be it stopped at a
    // gate, failed and logged, or with the start under way. A retry armed by it runs later and is
    // not waited for.
    auto connecting = ignoringFailure(maybeAutoConnect(), QStringLiteral("auto-connect"));
    co_await std::move(connecting);
    if (!_mounted)
        co_return;
    auto syncing = ignoringFailure(_accountSync.syncManagedServers(), QStringLiteral("managed servers"));
    co_await std::move(syncing);
    if (!_mounted)
        co_return;
    kickSlotAutostart();
    // The predicate turns false once the session is disposed or destroyed, which tells the sync
    // over several accounts to stop early.
    auto others = ignoringFailure(_accountSync.syncNonActiveSlotAccounts([weak = weak_from_this()] {
        const auto self = weak.lock();
        return self && self->_mounted;
    }),
                                  QStringLiteral("other accounts"));
    co_await std::move(others);
    if (!_mounted)
        co_return;
    maybeSyncFolders();
    // A tunnel that was up before the session began gives no change of status to react to, so its
    // first probe starts here. If the status listener has one running already, this call is
    // ignored.
    if (_mounted && connected())
        launch(scheduleHealthProbe(), "health probe");
    launch(seedRuBypassApps(), "RU-bypass apps");
    launch(_hooks.intake->consumeOverlayAction(), "overlay action");
}

// The stored settings are the source and the platform the receiver, so each start brings it back
// into line with them. The calls go one at a time, each after the former has returned.
QCoro::Task<void> HomeSession::pushAppSettings()
{
    RoutingRepository& routing = _app.core().routing();
    VpnPlatformChannel& channel = _app.graph().vpnChannel();
    // The setters never fail; a runner without the method changes nothing.
    auto notification = channel.setShowNotification(routing.getShowNotification());
    co_await std::move(notification);
    auto boot = channel.setLaunchOnBoot(routing.getLaunchOnBoot());
    co_await std::move(boot);
    auto minimized = channel.setLaunchMinimized(routing.getLaunchMinimized());
    co_await std::move(minimized);
    auto update = channel.scheduleAutoUpdate(routing.isAutoUpdateEnabled());
    co_await std::move(update);
}

// Steps are launched rather than awaited, so a slow account server holds up neither the reconcile
// nor the health probe. A tick may overlap work of the one before; _acRunning and
// _healthProbeRunning keep attempts and probes single.
void HomeSession::runSessionTick()
{
    launch(_accountSync.syncManagedServers(), "managed servers");
    probeServerPings();
    launch(reconcileVpnOnResume(), "reconcile");
    kickSlotAutostart();
    launch(syncOtherAccountsThenFolders(), "other accounts");
    if (connected())
        launch(scheduleHealthProbe(), "health probe");
}

// Folders are synced once the other accounts are through. In contrast to the first-frame run, a
// failure of the account sync ends the coroutine here, so the folders then wait for a later tick.
QCoro::Task<void> HomeSession::syncOtherAccountsThenFolders()
{
    const auto keep = shared_from_this();
    auto syncing = _accountSync.syncNonActiveSlotAccounts([weak = weak_from_this()] {
        const auto self = weak.lock();
        return self && self->_mounted;
    });
    co_await std::move(syncing);
    if (_mounted)
        maybeSyncFolders();
}

void HomeSession::applicationStateChanged(Qt::ApplicationState state)
{
    const bool active = state == Qt::ApplicationActive;
    // A return is the step from not active to active. Starting from active, the sequence inactive,
    // hidden, active gives one resume(), at the last; a repeated active gives none.
    const bool returned = active && !_resumed;
    // showHealNotice() reads this flag too, so it has to follow the state in both directions.
    _resumed = active;
    if (returned && _mounted)
        resume();
}

void HomeSession::resume()
{
    launch(_accountSync.syncManagedServers(), "managed servers");
    probeServerPings();
    const qint64 now = _app.core().clock().nowMs();
    // _acDone without _acSucceeded means that a gate or a lasting error ended auto-connect. The
    // cause, such as a permission not granted, may have been removed while the user was away, so a
    // return opens it again with the full set of retries. The interval keeps quick switching
    // between windows from repeating this; with _acRearmedAt still empty the first return passes
    // at once.
    if (!_acSucceeded && _acDone && (!_acRearmedAt || now - *_acRearmedAt > kRearmIntervalMs)) {
        _acRearmedAt = now;
        _acDone = false;
        _acAttempt = 0;
    }
    // Has to follow the block above: the reconcile ends in maybeAutoConnect(), which leaves at
    // once while _acDone is set.
    launch(reconcileVpnOnResume(), "reconcile");
    kickSlotAutostart();
    launch(_app.core().activeFileServerCtrl().syncFolderShares(), "folder shares");
    if (_app.core().routing().isAutoUpdateEnabled())
        launch(ignoringFailure(_app.graph().updateCheck().refresh(), QStringLiteral("update check")), "update check");
    syncOverlays();
    launch(_hooks.intake->consumeOverlayAction(), "overlay action");
    launch(_hooks.intake->consumeSharedItems(), "shared items");
    launch(_accountSync.maybeNotifySystemMessage(), "system message");
}

// One launch per kind, so a failure with one button does not keep the others from syncing.
void HomeSession::syncOverlays()
{
    for (const auto kind : kOverlayOrder)
        launch(_app.quickButtons().quickButton(kind).syncOverlay(), "floating button");
}

void HomeSession::kickSlotAutostart()
{
    if (_mounted)
        launch(_app.graph().slotAutostart().kick(), "slot autostart");
}

// --- small session operations ---------------------------------------------------

QCoro::Task<void> HomeSession::reconcileVpnOnResume()
{
    const auto keep = shared_from_this();
    // While a start-up connect is pending the status is about to change, so it is not judged now;
    // maybeAutoConnect() has the same gate.
    if (!_mounted || _app.vpnFlags().vpnStartupAutoconnectPending().state())
        co_return;
    // The platform is asked directly, as the notifier may lag behind after a time in the
    // background. If the question fails, the last known status stands in, and disconnected if
    // there is none.
    VpnState channelStatus = VpnState::disconnected;
    try {
        auto asking = _app.graph().vpnChannel().getStatus();
        channelStatus = co_await std::move(asking);
    } catch (const std::exception& error) {
        qCInfo(lcApp, "status not known on resume: %s", error.what());
        channelStatus = _app.graph().vpnStatus().state().value_or(VpnState::disconnected);
    }
    if (!_mounted)
        co_return;
    // A second, time-limited reading replaces the first when it arrives. First connecting, then
    // connected gives connected; a timeout or a failure leaves connecting.
    VpnState fresh = channelStatus;
    try {
        auto refreshing = withinTimer(_app.graph().vpnChannel().getStatus(), kStatusRefreshLimitMs, &_app.timers());
        fresh = (co_await std::move(refreshing)).value_or(channelStatus);
    } catch (const std::exception&) {
        fresh = channelStatus;
    }
    if (!_mounted)
        co_return;
    if (fresh == VpnState::disconnected || fresh == VpnState::error) {
        // A stop made in this run is known without asking; the platform is asked just for one the
        // controller does not know of.
        bool userStopped = _app.graph().vpnController().userStoppedThisRun;
        if (!userStopped) {
            auto asking = _app.graph().vpnChannel().isUserStopped();
            userStopped = co_await std::move(asking);
        }
        // The tunnel is down though the user wants it up and did not stop it. Clearing the latches
        // lets auto-connect run even after an earlier success, and _acAttempt at 0 gives it all
        // its retries back.
        if (_app.core().routing().getAutoConnectOnLaunch() && !userStopped) {
            _acDone = false;
            _acSucceeded = false;
            _acAttempt = 0;
            _app.vpnFlags().vpnStartupAutoconnectSucceeded().set(false);
        }
    }
    // The fresh reading is handed on because the notifier may still hold an older one;
    // autoConnectGates() prefers it.
    auto connecting = maybeAutoConnect(fresh);
    co_await std::move(connecting);
}

void HomeSession::probeServerPings()
{
    // With the tunnel up, a ping could travel through it and say little about the direct way to a
    // server, so nothing is measured then.
    if (connected())
        return;
    // Servers are picked by the prefix of their id; without a managed one no probe is started.
    ServerList managed;
    for (const Server& server : _app.core().serverList().state())
        if (serverId(server).startsWith(QLatin1String(kManagedServerIdPrefix)))
            managed.append(server);
    if (!managed.isEmpty())
        _probes.startServerPings(std::move(managed));
}

void HomeSession::maybeSyncFolders()
{
    if (!_mounted)
        return;
    const QString clientId = _app.accounts().activeSlotId().state();
    const auto& record = _app.accounts().account(clientId).state();
    // Two levels can be empty, the loaded value and the account inside it. Both have to be there
    // before the double dereference below.
    if (!record.value() || !*record.value())
        return;
    FileServerController* controller = _app.core().fileServerController(clientId);
    if (!controller)
        return;
    launch(HomeAccountSync::applyAccountAndSync(**record.value(), controller), "folder sync");
}

QCoro::Task<void> HomeSession::seedRuBypassApps()
{
    const auto keep = shared_from_this();
    // The copy has to be taken before recompute(), since the result is read back from the same
    // notifier.
    const QStringList before = _app.graph().ruAppsBypass().state();
    const QSet<QString> old(before.begin(), before.end());
    auto recomputing = _app.graph().ruAppsBypass().recompute();
    if (co_await std::move(recomputing) < 0 || !_mounted)
        co_return;
    // Compared as sets, so a new order alone does not disturb the tunnel: [a, b] to [b, a] ends
    // here, [a, b] to [a, b, c] reapplies.
    const QStringList after = _app.graph().ruAppsBypass().state();
    const QSet<QString> now(after.begin(), after.end());
    if (old == now)
        co_return;
    tellOperation(QStringLiteral("reapplyIfActive"));
    auto reapplying = _app.graph().vpnController().reapplyIfActive();
    co_await std::move(reapplying);
}

// Switches launch at login on, once, after a connect. The mark is stored before the switch is
// made, so if the user turns the setting off later, the next connect leaves that choice alone. If
// it is on already, just the mark is set.
QCoro::Task<void> HomeSession::seedAutostartAfterFirstConnect()
{
    const auto keep = shared_from_this();
    RoutingRepository& routing = _app.core().routing();
    if (routing.getAutostartSeeded())
        co_return;
    auto seeding = routing.setAutostartSeeded();
    co_await std::move(seeding);
    if (!_mounted || _app.preferenceNotifiers().launchOnBoot().state())
        co_return;
    auto switching = _app.preferenceNotifiers().launchOnBoot().set(true);
    co_await std::move(switching);
}

// --- auto-connect -----------------------------------------------------------------

QCoro::Task<void> HomeSession::acLog(QString message)
{
    // message is a parameter by value so that the coroutine's frame owns it during the wait; a
    // reference to a caller's temporary could dangle.
    auto logging = _app.graph().vpnChannel().appLog(kAutoConnectTag, std::move(message));
    co_await std::move(logging);
}

// Makes one attempt and sorts its outcome: latched by a gate, given up, or tried again after a
// delay. A gate that returns without setting _acDone leaves the question open, so the next tick,
// resume or default-server signal asks again.
QCoro::Task<void> HomeSession::maybeAutoConnect(std::optional<VpnState> statusOverride)
{
    const auto keep = shared_from_this();
    // _acRunning covers the waits of a running attempt, during which a tick, a retry or a listener
    // may call in here.
    if (_app.vpnFlags().vpnStartupAutoconnectPending().state() || _acDone || _acRunning)
        co_return;
    // Not latched, so once the setting is switched on a later trigger gets past this gate.
    if (!_app.preferenceNotifiers().autoConnectOnLaunch().state()) {
        auto logging = acLog(QStringLiteral("gate: тумблер «Автоподключение» выключен"));
        co_await std::move(logging);
        co_return;
    }
    _acRunning = true;
    // Clears the flag on every way out, after the logging below as well. It is declared after keep
    // and so runs before keep lets go of the session.
    const auto stopped = qScopeGuard([this] { _acRunning = false; });
    // Carried out of the handler because C++ does not allow co_await inside a catch block, and the
    // log lines below have to be awaited.
    std::exception_ptr failure;
    try {
        auto gating = autoConnectGates(statusOverride);
        co_await std::move(gating);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    QString giveUp;
    QString transient;
    try {
        // Thrown again to sort it by type. The specific types have to stand before std::exception,
        // which would otherwise take those derived from it.
        std::rethrow_exception(failure);
    } catch (const VpnOwnedByOtherAccount& error) {
        giveUp = QStringLiteral(
                     "СДАЁМСЯ: VpnOwnedByOtherAccount(owner=%1) — туннель под другим аккаунтом; кандидат в корень")
                     .arg(error.ownerSlot());
    } catch (const VpnPermissionDenied&) {
        giveUp = QStringLiteral("СДАЁМСЯ: разрешение VPN не выдано (VpnPermissionDenied)");
    } catch (const VpnHelperMissing&) {
        // Retrying cannot help until a helper is installed; Connect says how.
        giveUp = QStringLiteral("СДАЁМСЯ: VPN-помощник не установлен (VpnHelperMissing)");
    } catch (const std::exception& error) {
        transient = QString::fromUtf8(error.what());
    } catch (...) {
        transient = QStringLiteral("unknown error");
    }
    // Waiting a few seconds would not change these causes, so no retry is armed. The latch holds
    // until resume() or reconcileVpnOnResume() clears it.
    if (!giveUp.isEmpty()) {
        _acDone = true;
        auto logging = acLog(giveUp);
        co_await std::move(logging);
        co_return;
    }
    auto logging = acLog(QStringLiteral("ретрай: транзиентная ошибка: ") + transient);
    co_await std::move(logging);
    scheduleAutoConnectRetry();
}

// Gates 4 to 14; their failures reach maybeAutoConnect().
QCoro::Task<void> HomeSession::autoConnectGates(std::optional<VpnState> statusOverride)
{
    VpnPlatformChannel& channel = _app.graph().vpnChannel();
    RoutingRepository& routing = _app.core().routing();
    // The flag counts only if the platform confirms a tunnel that is up, starting or paused.
    // Otherwise it is stale: it is cleared and the remaining gates decide.
    if (_app.vpnFlags().vpnStartupAutoconnectSucceeded().state()) {
        auto asking = channel.getStatus();
        if (isUpOrPaused(co_await std::move(asking))) {
            _acSucceeded = true;
            _acDone = true;
            co_return;
        }
        _app.vpnFlags().vpnStartupAutoconnectSucceeded().set(false);
    }
    // A system service runs the tunnel in this mode, so the session latches without connecting.
    // _acSucceeded stays false, which leaves resume() free to look again later.
    auto askingBoot = channel.getBootVpn();
    if ((co_await std::move(askingBoot)).enabled) {
        _acDone = true;
        auto logging = acLog(QStringLiteral("gate: VPN до входа пользователя управляется системной службой"));
        co_await std::move(logging);
        co_return;
    }
    // One source is enough for a manual stop: the stored flag is read only when the platform
    // reports none.
    auto askingStopped = channel.isUserStopped();
    bool manualStop = co_await std::move(askingStopped);
    if (!manualStop)
        manualStop = routing.getManualStop();
    // Holds whether or not the session was connected before, and therefore stands ahead of the
    // next gate.
    if (_app.graph().vpnController().userStoppedThisRun) {
        auto logging = acLog(QStringLiteral("gate: «Отключить» нажато в ЭТОМ запуске — не поднимаем"));
        co_await std::move(logging);
        co_return;
    }
    // A recorded stop blocks only a session that has already connected. Left over from an earlier
    // run, it does not hold up launch: manualStop true, userStoppedThisRun false and _acSucceeded
    // false go on towards connect().
    if (_acSucceeded && manualStop) {
        auto logging = acLog(QStringLiteral("gate: ручной стоп в этом сеансе (уже подключались) — уважаем"));
        co_await std::move(logging);
        co_return;
    }
    if (!_mounted)
        co_return;
    const std::optional<QString> defaultId = _app.graph().defaultServerId().state();
    // Left unlatched, because defaultServerChanged() calls maybeAutoConnect() again as soon as
    // there is a value.
    if (!defaultId) {
        auto logging = acLog(QStringLiteral("gate: сервер ещё не выбран (defaultId=null) — ретрай позже"));
        co_await std::move(logging);
        co_return;
    }
    const QString clientId = routing.getOrCreateClientId();
    const std::optional<QString> owner = routing.getVpnOwnerSlot();
    const std::optional<VpnState> status = statusOverride ? statusOverride : _app.graph().vpnStatus().state();
    auto entering = acLog(QStringLiteral("вход: status=%1 active=%2 owner=%3 default=%4 manualStop=%5")
                              .arg(stateText(status), clientId, optionalText(owner), *defaultId, flagText(manualStop)));
    co_await std::move(entering);
    // A tunnel already up is adopted as a success without a connect(). Paused counts too, so a
    // pause is not undone by auto-connect.
    if (status == VpnState::connected || status == VpnState::paused) {
        auto logging = acLog(QStringLiteral("итог: уже подключено (status=%1, owner=%2) — латчим")
                                 .arg(stateText(status), optionalText(owner)));
        co_await std::move(logging);
        _acSucceeded = true;
        _acDone = true;
        co_return;
    }
    // Not latched, since the start under way may still fail. No retry is armed here either; a
    // later trigger looks at the status again.
    if (status == VpnState::connecting) {
        auto logging = acLog(QStringLiteral("ждём: подъём в процессе (status=connecting) — перепроверим"));
        co_await std::move(logging);
        co_return;
    }
    auto starting = acLog(QStringLiteral("старт: connect(freshConfig:true) под слотом ") + clientId);
    co_await std::move(starting);
    tellOperation(QStringLiteral("connect"),
                  {{QStringLiteral("fresh"), true}, {QStringLiteral("userInitiated"), true}});
    // The options match what the hook was told above. reconnectNow() differs: it passes
    // userInitiated as false and leaves freshConfig at its default.
    VpnController::ConnectOptions options;
    options.freshConfig = true;
    options.userInitiated = true;
    auto connecting = _app.graph().vpnController().connect(options);
    co_await std::move(connecting);
    auto logging = acLog(QStringLiteral("итог: старт туннеля инициирован — латчим успех"));
    co_await std::move(logging);
    // Reached only when connect() returned without throwing; an exception goes to
    // maybeAutoConnect() instead. The tunnel may still be coming up, and a later drop is the
    // business of scheduleReconnect().
    _acSucceeded = true;
    _acDone = true;
    _acAttempt = 0;
}

// Walks the table of delays once, one entry per failed attempt. With three entries, failures one
// to three wait for entries 0, 1 and 2, and a fourth arms nothing until _acAttempt is back at 0. A
// timer still pending is replaced, so at most one retry waits.
void HomeSession::scheduleAutoConnectRetry()
{
    if (_acDone || _acAttempt >= int(std::size(kAutoConnectRetrySeconds)))
        return;
    const qint64 delayMs = kAutoConnectRetrySeconds[_acAttempt] * 1000;
    ++_acAttempt;
    _acRetryTimer.reset();
    _acRetryTimer = _app.timers().oneShot(delayMs, [weak = weak_from_this()] {
        if (const auto self = weak.lock(); self && self->_mounted)
            self->launch(self->maybeAutoConnect(), "auto-connect");
    });
}

// --- health, alternatives and reconnect -----------------------------------------

QCoro::Task<void> HomeSession::scheduleHealthProbe()
{
    const auto keep = shared_from_this();
    if (_probeSettling || _healthProbeRunning)
        co_return;
    // Repair means moving to another server, so a server the user has fixed as default is not
    // probed; only automatic and group defaults are.
    if (!isAutoOrGroupServerId(_app.graph().defaultServerId().state()))
        co_return;
    _healthProbeRunning = true;
    // Has to clear both flags: an exception during the settling wait would otherwise leave
    // _probeSettling set and block every later probe.
    const auto ended = qScopeGuard([this] {
        _healthProbeRunning = false;
        _probeSettling = false;
    });
    auto running = runHealthProbe();
    co_await std::move(running);
}

QCoro::Task<void> HomeSession::runHealthProbe()
{
    // The wait gives a tunnel that has just come up time to carry traffic. The flag is separate
    // from _healthProbeRunning, so state() can show the waiting phase on its own.
    _probeSettling = true;
    auto settling = timerDelay(&_app.timers(), kProbeSettleMs);
    co_await std::move(settling);
    _probeSettling = false;
    // The tunnel may have gone down, or the session been disposed, during the wait.
    if (!_mounted || !connected())
        co_return;
    auto checking = _probes.probeInternet();
    bool online = co_await std::move(checking);
    // One failed request may be chance, so a second try decides. tunnelHealthy() treats its probes
    // the same way.
    if (!online) {
        auto again = _probes.probeInternet();
        online = co_await std::move(again);
    }
    if (!online) {
        // The network itself is down: nothing to repair.
        _healthFailures = 0;
        co_return;
    }
    auto probing = tunnelHealthy();
    if (co_await std::move(probing)) {
        VpnController& controller = _app.graph().vpnController();
        if (const std::optional<QString> active = controller.activeOutboundId()) {
            launch(_app.core().serverLiveness().mark(*active, false), "liveness");
            launch(rememberNetworkTransport(*active), "network transport");
        }
        controller.resetAutoAttempt();
        launch(ignoringFailure(controller.maybeReturnFromWhitelist(), QStringLiteral("whitelist return")),
               "whitelist return");
        co_return;
    }
    auto healing = healUnhealthyTunnel();
    co_await std::move(healing);
}

// Both ways have to work, each within two tries. Tunnel false then true, messenger true gives
// healthy; tunnel true, messenger false twice gives unhealthy. The messenger is probed even when
// the tunnel probe has failed twice.
QCoro::Task<bool> HomeSession::tunnelHealthy()
{
    auto tunnel = _probes.probeTunnelAlive();
    bool tunnelAlive = co_await std::move(tunnel);
    if (!tunnelAlive) {
        auto again = _probes.probeTunnelAlive();
        tunnelAlive = co_await std::move(again);
    }
    auto messenger = _probes.probeTelegramViaTunnel();
    bool messengerAlive = co_await std::move(messenger);
    if (!messengerAlive) {
        auto again = _probes.probeTelegramViaTunnel();
        messengerAlive = co_await std::move(again);
    }
    co_return tunnelAlive&& messengerAlive;
}

// Tries the remedies in order of how much they disturb: the whitelist switch, another server that
// has been seen to work, and a full reconnect after repeated failures. The first that succeeds
// ends the run.
QCoro::Task<void> HomeSession::healUnhealthyTunnel()
{
    if (_connectedSince && _app.core().clock().nowMs() - *_connectedSince < kConnectedGuardMs)
        co_return; // the tunnel has only just come up
    VpnController& controller = _app.graph().vpnController();
    auto whitelisting = controller.maybeSwitchToWhitelist();
    if (co_await std::move(whitelisting)) {
        if (_mounted)
            showHealNotice(QStringLiteral("homeWhitelistSwitch"));
        co_return;
    }
    auto switching = probeAndSwitchAlt();
    if (co_await std::move(switching)) {
        _healthFailures = 0;
        co_return;
    }
    // Counts this failure first and then compares: were the limit 2, the first failure would leave
    // 1 and return, the second would reach 2 and reconnect. The counter starts again from 0 after
    // that, so reconnects stay spaced out.
    if (++_healthFailures < kFailuresBeforeReconnect)
        co_return;
    _healthFailures = 0;
    auto reconnecting = reconnectAvoidingLastPick();
    if (co_await std::move(reconnecting) && _mounted)
        showHealNotice(QStringLiteral("homeNoConnectionTrying"));
}

QCoro::Task<bool> HomeSession::probeAndSwitchAlt()
{
    const auto keep = shared_from_this();
    VpnController& controller = _app.graph().vpnController();
    if (_altProbing || controller.altProbeIds.isEmpty())
        co_return false;
    _altProbing = true;
    const auto ended = qScopeGuard([this] { _altProbing = false; });
    // A copy, as the controller may change its list during the waits. The probe is given just the
    // position, and the id is read at that same position afterwards.
    const QStringList candidates = controller.altProbeIds;
    std::optional<QString> working;
    // Stops at the first that works: of a, b and c, with a failing and b answering, c is not
    // probed.
    for (int i = 0; i < candidates.size() && !working; ++i) {
        auto probing = _probes.probeAltCandidateWorks(i);
        if (co_await std::move(probing))
            working = candidates.at(i);
    }
    // Checked again because the probes take time: a tunnel that has gone down meanwhile is left to
    // the reconnect path.
    if (!working || !_mounted || !connected())
        co_return false;
    tellOperation(QStringLiteral("switchToServer"), {{QStringLiteral("id"), *working}});
    auto switching = controller.switchToServer(*working);
    const bool switched = co_await std::move(switching);
    if (switched && _mounted)
        showHealNotice(QStringLiteral("homeFoundFaster"));
    co_return switched;
}

// Within the default's group for a group default.
QCoro::Task<bool> HomeSession::reconnectAvoidingLastPick()
{
    const std::optional<QString> defaultId = _app.graph().defaultServerId().state();
    // For an automatic default the group is empty and the choice is not confined to one.
    const std::optional<QString> group = isGroupServerId(defaultId) ? groupOfServerId(defaultId) : std::nullopt;
    const std::optional<QString> avoid = _app.graph().vpnController().lastAutoId;
    tellOperation(QStringLiteral("reconnectAvoiding"), {{QStringLiteral("avoid"), optionalVariant(avoid)},
                                                        {QStringLiteral("group"), optionalVariant(group)}});
    auto reconnecting = _app.graph().vpnController().reconnectAvoiding(avoid, group);
    co_return co_await std::move(reconnecting);
}

void HomeSession::showHealNotice(const QString& key)
{
    // A notice that comes while the application is not active is dropped, not kept for later.
    if (_mounted && _resumed && _hooks.showHealNotice)
        _hooks.showHealNotice(key);
}

// serverId is taken by value because the task is launched detached and uses the id after a wait,
// when the caller's optional is gone. Without a network key nothing is stored.
QCoro::Task<void> HomeSession::rememberNetworkTransport(QString serverId)
{
    auto asking = _app.graph().vpnChannel().getNetworkKey();
    const std::optional<QString> network = co_await std::move(asking);
    if (!network)
        co_return;
    auto storing = _app.core().routing().setNetworkTransport(*network, serverId);
    co_await std::move(storing);
}

void HomeSession::statusChanged(std::optional<VpnState> previous, std::optional<VpnState> current)
{
    if (!_mounted || !current)
        return;
    switch (*current) {
    case VpnState::connected:
        _reconnectAttempt = 0;
        _reconnectTimer.reset();
        // A repeated connected signal does not move the time, so the guard in
        // healUnhealthyTunnel() runs from when the tunnel really came up.
        if (previous != VpnState::connected)
            _connectedSince = _app.core().clock().nowMs();
        launch(scheduleHealthProbe(), "health probe");
        launch(seedAutostartAfterFirstConnect(), "launch at login");
        break;
    case VpnState::paused:
        // A reconnect armed by an earlier drop must not end a pause.
        _reconnectTimer.reset();
        break;
    case VpnState::error:
    case VpnState::disconnected:
        // A wanted stop and a drop both arrive here; scheduleReconnect() tells them apart by
        // suppressReconnect.
        scheduleReconnect();
        break;
    // A pending reconnect stays armed, as this start may fail; reconnectNow() looks at the status
    // again when the timer fires.
    case VpnState::connecting:
        break;
    }
}

void HomeSession::defaultServerChanged(bool changedValue, bool hasValue)
{
    if (!_mounted)
        return;
    // The failures and the grown delay belong to the former server, so the new one starts from
    // zero and a reconnect armed for the old one is dropped.
    if (changedValue) {
        _healthFailures = 0;
        _reconnectAttempt = 0;
        _app.graph().vpnController().resetAutoAttempt();
        _reconnectTimer.reset();
    }
    if (hasValue)
        launch(maybeAutoConnect(), "auto-connect");
}

void HomeSession::scheduleReconnect()
{
    // A pending timer is kept, so a burst of error signals neither pushes the reconnect back nor
    // uses up steps of the delay table.
    if (_reconnectTimer && _reconnectTimer->isActive())
        return;
    if (_app.graph().vpnController().suppressReconnect)
        return; // stopped: before the first connect and after every disconnect
    // The direct choice uses no tunnel, so there is none to bring back.
    if (_app.graph().defaultServerId().state() == QLatin1String(kDirectServerId))
        return;
    // Past the end of the table the last delay repeats: with three entries, attempts 0, 1 and 2
    // take their own and attempt 7 takes entry 2. Reconnects therefore have no upper count;
    // connected or a new default puts the attempt back to 0.
    const int index = std::clamp(_reconnectAttempt, 0, int(std::size(kReconnectSeconds)) - 1);
    ++_reconnectAttempt;
    _reconnectTimer = _app.timers().oneShot(kReconnectSeconds[index] * 1000, [weak = weak_from_this()] {
        if (const auto self = weak.lock(); self && self->_mounted)
            self->launch(self->reconnectNow(), "reconnect");
    });
}

QCoro::Task<void> HomeSession::reconnectNow()
{
    const auto keep = shared_from_this();
    // Everything is tested again, since the tunnel may have come up or been stopped while the
    // delay ran.
    const std::optional<VpnState> status = _app.graph().vpnStatus().state();
    if (!_mounted || (status && isUpOrPaused(*status)) || _app.graph().vpnController().suppressReconnect)
        co_return;
    // Catches a stop recorded by the platform but not reflected in suppressReconnect.
    auto asking = _app.graph().vpnChannel().isUserStopped();
    if (co_await std::move(asking) || !_mounted)
        co_return;
    VpnController& controller = _app.graph().vpnController();
    const std::optional<QString> defaultId = _app.graph().defaultServerId().state();
    try {
        // An automatic or group default may move away from the server that has just failed; a
        // fixed default is connected again as it is.
        if (isAutoOrGroupServerId(defaultId)) {
            auto reconnecting = reconnectAvoidingLastPick();
            co_await std::move(reconnecting);
        } else {
            tellOperation(QStringLiteral("connect"),
                          {{QStringLiteral("fresh"), false}, {QStringLiteral("userInitiated"), false}});
            VpnController::ConnectOptions options;
            options.userInitiated = false;
            auto connecting = controller.connect(options);
            co_await std::move(connecting);
        }
    } catch (const std::exception& error) {
        // A failed start shows up as a new error status, which arms the
        // next, longer delay.
        qCInfo(lcApp, "reconnect failed: %s", error.what());
    }
}

} // namespace orbvane
