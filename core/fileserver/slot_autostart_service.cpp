/*
 * Starts the planned slots' file servers and keeps checking on them. ensureStarted() waits for the
 * headless engine to go, clears old running flags, makes the first kick and arms a one-shot timer;
 * each retry kicks again and arms the next. A kick raises the planned slots together, refreshes
 * account data when that is due, and reports whether all is settled. Coroutines hold a QPointer to
 * the service and recheck it after waits, since the service may be destroyed meanwhile.
 */
#include "core/fileserver/slot_autostart_service.h"

#include "core/fileserver/apply_account_to_file_server.h"
#include "core/fileserver/file_server_controller.h"
#include "core/network/billing_account.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"
#include "core/util/async_gate.h"
#include "core/util/clock.h"
#include "core/util/log_categories.h"
#include "core/util/timer_source.h"
#include "core/vpn/vpn_platform_channel.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <vector>

namespace orbvane {

using namespace prefkeys;

namespace {

constexpr qint64 kHeadlessWaitMs = 10'000;
constexpr qint64 kHeadlessPollMs = 200;
constexpr qint64 kAccountRefreshMs = 120'000;
constexpr qint64 kSettledRetryMs = 60'000;
// Waits between attempts while something is still missing: the seven steps add up to 81 s, after
// which the last one, 30 s, repeats.
constexpr std::array<qint64, 7> kRetryLadderMs{2'000, 3'000, 5'000, 8'000, 13'000, 20'000, 30'000};

} // namespace

SlotAutostartService::SlotAutostartService(SlotAutostartDeps deps, QObject* parent)
    : QObject(parent), _deps(std::move(deps))
{
}

SlotAutostartService::~SlotAutostartService() = default;

// The order matters: clearing writes false for every slot whatever is running, so it has to finish
// before the first kick starts servers.
QCoro::Task<void> SlotAutostartService::ensureStarted()
{
    QPointer<SlotAutostartService> self(this);
    auto waiting = _awaitHeadlessGone();
    co_await std::move(waiting);
    if (!self)
        co_return;
    auto clearing = _clearStaleRunning();
    co_await std::move(clearing);
    if (!self)
        co_return;
    auto kicking = kick();
    co_await std::move(kicking);
    if (self)
        _scheduleRetry();
}

void SlotAutostartService::dispose()
{
    _retryTimer.reset();
}

// The gate is shared by the timer's callback and this coroutine. The handle stays in a local
// variable so that the timer lives until the gate opens.
QCoro::Task<void> SlotAutostartService::_delay(qint64 ms)
{
    auto gate = std::make_shared<AsyncGate>();
    auto timer = _deps.timers.oneShot(ms, [gate] { gate->open(); });
    co_await gate->wait();
}

// Asks every 200 ms for at most about 10 s, then startup goes on even if the engine still answers.
// A failed query ends the wait as well.
QCoro::Task<void> SlotAutostartService::_awaitHeadlessGone()
{
    if (!_deps.platform)
        co_return;
    QPointer<SlotAutostartService> self(this);
    const qint64 deadline = _deps.clock.nowMs() + kHeadlessWaitMs;
    while (self && _deps.clock.nowMs() < deadline) {
        bool alive = false;
        try {
            auto asking = _deps.platform->headlessEngineAlive();
            alive = co_await std::move(asking);
        } catch (const std::exception&) {
            co_return;
        }
        if (!alive || !self)
            co_return;
        auto waiting = _delay(kHeadlessPollMs);
        co_await std::move(waiting);
    }
}

QCoro::Task<void> SlotAutostartService::_clearStaleRunning()
{
    if (_staleCleared)
        co_return;
    // Set before the first wait, so a second call during the writes does not clear the flags
    // again.
    _staleCleared = true;
    // The flags of the previous run say nothing about this one. The app may
    // close while a write is under way: nothing of it is touched after that.
    QPointer<SlotAutostartService> self(this);
    auto& prefs = _deps.routing.preferences();
    auto bare = prefs.setValue(kFsRunning, kFsRunning.bareName(), false);
    co_await std::move(bare);
    if (!self)
        co_return;
    // The flag exists under its bare name and under a key scoped to each slot, so both kinds are
    // reset.
    for (const auto& slot : _deps.routing.listAccountSlots()) {
        auto scoped =
            prefs.setValue(kFsRunning, _deps.routing.scopedKeyFor(kFsRunning.bareName(), slot.clientId), false);
        co_await std::move(scoped);
        if (!self)
            co_return;
    }
}

// Puts autostart slots first, then sync slots, then the active one, each id once. With A set up
// for sync, B on autostart and C active, the order is B, A, C. It is worked out anew at each call,
// so changed settings count from the next kick.
SlotAutostartService::Plan SlotAutostartService::plan()
{
    Plan result;
    QStringList sync;
    for (const auto& slot : _deps.routing.listAccountSlots()) {
        const QString& id = slot.clientId;
        if (_deps.routing.getRemoteAccessAutoStartForSlot(id)) {
            result.remote.insert(id);
            result.raise.append(id);
        }
        const auto* controller = _deps.controllerFor(id);
        if (!controller)
            continue;
        const auto& state = controller->state();
        // A slot counts for sync only when it has a root folder and a password and both remote
        // access and sync are on.
        if (!state.config.rootPath.isEmpty() && !state.config.password.isEmpty() && state.config.remoteEnabled &&
            state.syncEnabled)
            sync.append(id);
    }
    for (const auto& id : std::as_const(sync)) {
        if (!result.raise.contains(id))
            result.raise.append(id);
    }
    // The active slot is added whatever its settings, so the list has at least one entry.
    const QString active = _deps.routing.getOrCreateClientId();
    if (!result.raise.contains(active))
        result.raise.append(active);
    return result;
}

QCoro::Task<void> SlotAutostartService::kick()
{
    if (_kicking)
        co_return;
    // A plain flag is enough on a single event loop, as it is set before the first wait.
    _kicking = true;
    QPointer<SlotAutostartService> self(this);
    try {
        const Plan planned = plan();
        if (!planned.raise.isEmpty()) {
            // Started together; each controller serialises its own start.
            std::vector<QCoro::Task<void>> raising;
            for (const auto& id : planned.raise)
                raising.push_back(_raise(id, planned.remote.contains(id)));
            // The tasks are already running, so awaiting them in turn takes about as long as the
            // slowest. _raise() catches its own standard exceptions, so one slot's failure does
            // not hold back the others.
            for (auto& task : raising)
                co_await std::move(task);
            if (self) {
                const qint64 now = _deps.clock.nowMs();
                if (!_lastAccountRefresh || now - *_lastAccountRefresh >= kAccountRefreshMs) {
                    // Noted before the refresh begins, so a failed one also waits out the 120 s.
                    // After a refresh at 0 s, a kick at 81 s skips it and one at 125 s does it
                    // again.
                    _lastAccountRefresh = now;
                    auto refreshing = _syncSlotAccounts();
                    co_await std::move(refreshing);
                }
            }
            if (self && _deps.platform) {
                auto overlay = _deps.platform->refreshRemoteFloatingOverlay();
                co_await std::move(overlay);
            }
        }
    } catch (const std::exception& e) {
        qCInfo(lcFileServer).noquote() << "slot autostart:" << QString::fromUtf8(e.what());
    }
    // Checked before the flag is reset and the signal sent, as both need the service to exist.
    if (!self)
        co_return;
    _kicking = false;
    emit kicked(_settled());
}

// A server that already runs is not started again, so repeated kicks only act on slots that are
// down.
QCoro::Task<void> SlotAutostartService::_raise(QString id, bool wantRemote)
{
    QPointer<SlotAutostartService> self(this);
    try {
        QPointer<FileServerController> controller(_deps.controllerFor(id));
        if (!controller)
            co_return;
        if (!controller->state().running) {
            auto starting = controller->start();
            co_await std::move(starting);
        }
        if (!self || !controller || !wantRemote || _remoteRaised.contains(id))
            co_return;
        const auto& state = controller->state();
        // Read after the start attempt. A slot whose server did not come up is not marked as
        // raised, so a later kick can still switch its remote access on.
        if (state.running && !state.config.remoteEnabled) {
            // Once per run: the user may switch it off again.
            _remoteRaised.insert(id);
            auto switching = controller->setRemoteEnabled(true);
            co_await std::move(switching);
        }
    } catch (const std::exception& e) {
        qCInfo(lcFileServer).noquote() << "slot autostart of" << id << ":" << QString::fromUtf8(e.what());
    }
}

// Covers every listed slot, not just the planned ones. The fetches run side by side, and each
// handles its own errors.
QCoro::Task<void> SlotAutostartService::_syncSlotAccounts()
{
    std::vector<QCoro::Task<void>> refreshing;
    for (const auto& slot : _deps.routing.listAccountSlots())
        refreshing.push_back(_syncSlotAccount(slot.clientId));
    for (auto& task : refreshing)
        co_await std::move(task);
}

QCoro::Task<void> SlotAutostartService::_syncSlotAccount(QString id)
{
    QPointer<SlotAutostartService> self(this);
    try {
        auto fetching = _deps.getAccount(id);
        const BillingAccount account = co_await std::move(fetching);
        // Not signed in.
        if (!self || account.email.isEmpty())
            co_return;
        QPointer<FileServerController> controller(_deps.controllerFor(id));
        if (!controller)
            co_return;
        auto applying = applyAccountToFileServer(account, *controller);
        co_await std::move(applying);
        // From here on only the controller is used, so its pointer is the one to check.
        if (!controller)
            co_return;
        QStringList keys;
        // Device 42 becomes the key "d42".
        for (const auto& device : account.devices)
            keys.append(QStringLiteral("d") + QString::number(device.deviceId));
        // Not awaited: the pass goes on by itself, and the refresh does not wait for files to
        // sync.
        auto pass = controller->syncWithDevices(keys, false);
    } catch (const std::exception& e) {
        qCInfo(lcFileServer).noquote() << "account refresh of" << id << ":" << QString::fromUtf8(e.what());
    }
}

// Makes a fresh plan, so a slot added since the last kick counts as unsettled until it runs. So
// does a planned slot without a controller.
bool SlotAutostartService::_settled()
{
    const Plan planned = plan();
    for (const auto& id : planned.raise) {
        const auto* controller = _deps.controllerFor(id);
        if (!controller || !controller->state().running)
            return false;
    }
    for (const auto& id : planned.remote) {
        // Switched on once already in this run. If the user has turned it off since, that is
        // accepted, or the short retries would never end.
        if (_remoteRaised.contains(id))
            continue;
        const auto* controller = _deps.controllerFor(id);
        if (!controller || !controller->state().config.remoteEnabled)
            return false;
    }
    return true;
}

// Unsettled attempts wait 2, 3, 5 s and so on. The step stops at 7 and the index is capped at 6,
// so the wait stays at 30 s. Once settled, the wait is 60 s and the next trouble starts again at 2
// s.
void SlotAutostartService::_scheduleRetry()
{
    _retryTimer.reset();
    qint64 delay = kSettledRetryMs;
    if (_settled()) {
        _retryStep = 0;
    } else {
        delay = kRetryLadderMs[std::min<size_t>(size_t(_retryStep), kRetryLadderMs.size() - 1)];
        if (_retryStep <= 6)
            ++_retryStep;
    }
    // The task is dropped on purpose, as the coroutine runs on without it. The service owns the
    // timer handle that guards the captured `this`.
    _retryTimer = _deps.timers.oneShot(delay, [this] { auto retrying = _retry(); });
}

// Arms the next timer even when kick() returned at once because another was under way, so the
// chain of checks goes on.
QCoro::Task<void> SlotAutostartService::_retry()
{
    QPointer<SlotAutostartService> self(this);
    auto kicking = kick();
    co_await std::move(kicking);
    if (self)
        _scheduleRetry();
}

} // namespace orbvane
