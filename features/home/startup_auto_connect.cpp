/*
 * Brings the VPN up at launch without the user, retrying until something settles the matter.
 * start() launches run(), which leaves early if the boot service manages the VPN, and otherwise
 * goes through attempts(), attempt(), connectAndPoll() and pollUntilUp(). Each attempt answers
 * finished or nextAttempt; finished covers success as well as reasons to give up, so only the
 * succeeded flag tells them apart. An `attempted` bool owned by attempts() carries over from one
 * attempt to the next whether a connect call has already returned.
 */
#include "features/home/startup_auto_connect.h"

#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/routing/default_server_notifier.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/vpn/flag_notifier.h"
#include "core/vpn/timer_wait.h"
#include "core/vpn/vpn_controller.h"
#include "core/vpn/vpn_helper_missing.h"
#include "core/vpn/vpn_permission_denied.h"
#include "core/vpn/vpn_platform_channel.h"
#include "core/vpn/vpn_status_notifier.h"
#include "features/container/app_container.h"
#include "features/home/vpn_action_flags.h"

#include <QScopeGuard>

namespace orbvane {
namespace {

// Connecting and paused count as up: a tunnel on its way needs no second connect, and a paused one
// is left paused.
bool isUpOrPausedState(VpnState state)
{
    return state == VpnState::connected || state == VpnState::connecting || state == VpnState::paused;
}

// The first status the notifier publishes.
QCoro::Task<VpnState> firstStatus(VpnStatusNotifier* status)
{
    // The state is tested again after each signal, since a change need not bring a value. Nothing
    // in here ends the wait, so the caller has to limit it.
    while (!status->state())
        co_await qCoro(status, &NotifierBase::changed);
    co_return *status->state();
}

} // namespace

bool StartupAutoConnect::arm()
{
    if (!_app.core().routing().getAutoConnectOnLaunch())
        return false;
    _app.vpnFlags().vpnStartupAutoconnectPending().set(true);
    return true;
}

bool StartupAutoConnect::start()
{
    if (!arm()) {
        _app.vpnFlags().vpnStartupAutoconnectPending().set(false);
        return false;
    }
    ErrorReporter::runDetached(run());
    return true;
}

// The message is taken by value so that the coroutine owns it across suspension. A failing appLog
// is not caught here and reaches whoever awaits.
QCoro::Task<void> StartupAutoConnect::log(QString message)
{
    auto logging = _app.graph().vpnChannel().appLog(QStringLiteral("AutoConnect"), std::move(message));
    co_await std::move(logging);
}

QCoro::Task<void> StartupAutoConnect::run()
{
    FlagNotifier* pending = &_app.vpnFlags().vpnStartupAutoconnectPending();
    // Runs at every exit, after the last log call has been awaited. The succeeded flag is set
    // earlier, so whoever reacts to pending being cleared already finds the result there.
    const auto cleared = qScopeGuard([pending] { pending->set(false); });
    bool bootManaged = false;
    try {
        auto asking = _app.graph().vpnChannel().getBootVpn();
        bootManaged = (co_await std::move(asking)).enabled;
    } catch (const std::exception&) {
        // A query that fails counts as "not boot managed", so the attempts still go ahead.
        bootManaged = false;
    }
    if (bootManaged) {
        // Counts as success although nothing was connected or checked here.
        _app.vpnFlags().vpnStartupAutoconnectSucceeded().set(true);
        auto logging = log(QStringLiteral("startup: системная boot-служба уже управляет VPN"));
        co_await std::move(logging);
        co_return;
    }
    // C++ allows no co_await inside a catch handler, so the text is kept and logged after it.
    // connectAndPoll() does the same.
    QString failure;
    try {
        auto trying = attempts();
        co_await std::move(trying);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty()) {
        auto logging = log(QStringLiteral("startup autoconnect failed: ") + failure);
        co_await std::move(logging);
    }
}

QCoro::Task<void> StartupAutoConnect::attempts()
{
    bool attempted = false;
    for (int i = 0; i < int(std::size(kAttemptDelaySeconds)); ++i) {
        if (i > 0) {
            // The pauses add up: attempts begin at the earliest 0, 3, 8, 16, 29, 49, 79 and 139 s
            // after the first, plus the time the earlier attempts took.
            auto waiting = timerDelay(&_app.timers(), kAttemptDelaySeconds[i] * 1000);
            co_await std::move(waiting);
        }
        auto trying = attempt(i, &attempted);
        if (co_await std::move(trying) == Outcome::finished)
            co_return;
    }
}

bool StartupAutoConnect::autoConnectStillOn()
{
    // Read from the store itself: the switch may have changed meanwhile.
    RoutingRepository& routing = _app.core().routing();
    // The key is built anew on each call from the current client id. A missing value counts as
    // off.
    const QString key =
        routing.scopedKeyFor(QString::fromLatin1(prefkeys::kAutoConnectOnLaunch.name), routing.getOrCreateClientId());
    return _app.core().preferences().getBool(key).value_or(false);
}

QCoro::Task<StartupAutoConnect::Outcome> StartupAutoConnect::attempt(int index, bool* attempted)
{
    if (!autoConnectStillOn() || _app.graph().vpnController().userStoppedThisRun)
        co_return Outcome::finished;
    // The runner is asked about a user stop only once a connect call has returned. If this
    // question throws, the exception leaves attempts() too and run() logs it, with no further
    // attempts.
    if (*attempted) {
        auto asking = _app.graph().vpnChannel().isUserStopped();
        if (co_await std::move(asking))
            co_return Outcome::finished;
    }
    std::optional<VpnState> state;
    try {
        // The first attempt gives the notifier up to 8000 ms to publish a status; later ones ask
        // the channel directly.
        if (index == 0) {
            auto first = withinTimer(firstStatus(&_app.graph().vpnStatus()), kFirstStatusLimitMs, &_app.timers());
            state = co_await std::move(first);
        } else {
            auto asking = _app.graph().vpnChannel().getStatus();
            state = co_await std::move(asking);
        }
    } catch (const std::exception&) {
        state.reset();
    }
    // Still no status: the channel is asked once more, and if that fails too the VPN is taken as
    // disconnected, so that a connect is tried rather than the attempt lost.
    if (!state) {
        try {
            auto asking = _app.graph().vpnChannel().getStatus();
            state = co_await std::move(asking);
        } catch (const std::exception&) {
            state = VpnState::disconnected;
        }
    }
    if (isUpOrPausedState(*state)) {
        _app.vpnFlags().vpnStartupAutoconnectSucceeded().set(true);
        co_return Outcome::finished;
    }
    // Without a default server there is nothing to connect to yet. `attempted` stays as it was,
    // and the next attempt looks again.
    if (!_app.graph().defaultServerId().state()) {
        auto logging = log(QStringLiteral("startup: defaultServerId=null; повторю проверку без UI"));
        co_await std::move(logging);
        co_return Outcome::nextAttempt;
    }
    auto connecting = connectAndPoll(attempted);
    co_return co_await std::move(connecting);
}

QCoro::Task<StartupAutoConnect::Outcome> StartupAutoConnect::connectAndPoll(bool* attempted)
{
    bool permissionDenied = false;
    bool helperMissing = false;
    QString failure;
    // Handlers are tried in order, so the two specific ones stay ahead of std::exception. An
    // exception while polling also lands here and leads to another attempt, though the connect
    // itself had returned.
    try {
        VpnController::ConnectOptions options;
        options.freshConfig = true;
        options.userInitiated = false;
        auto connecting = _app.graph().vpnController().connect(options);
        co_await std::move(connecting);
        // From here on a failure still counts as an attempt made.
        *attempted = true;
        auto polling = pollUntilUp();
        if (co_await std::move(polling)) {
            _app.vpnFlags().vpnStartupAutoconnectSucceeded().set(true);
            co_return Outcome::finished;
        }
        auto logging = log(QStringLiteral("startup: VPN не подтвердил connecting; повторю попытку"));
        co_await std::move(logging);
        co_return Outcome::nextAttempt;
    } catch (const VpnPermissionDenied&) {
        permissionDenied = true;
    } catch (const VpnHelperMissing& error) {
        // Nothing to install the helper from: further attempts cannot work.
        helperMissing = true;
        failure = QString::fromUtf8(error.what());
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // Trying again cannot replace the user's consent, so the attempts end without the succeeded
    // flag.
    if (permissionDenied) {
        auto logging = log(QStringLiteral("startup: VPN-разрешение ожидает действия пользователя"));
        co_await std::move(logging);
        co_return Outcome::finished;
    }
    if (helperMissing) {
        auto logging = log(QStringLiteral("startup: ") + failure);
        co_await std::move(logging);
        co_return Outcome::finished;
    }
    auto logging = log(QStringLiteral("startup retry: ") + failure);
    co_await std::move(logging);
    co_return Outcome::nextAttempt;
}

QCoro::Task<bool> StartupAutoConnect::pollUntilUp()
{
    // Waits before asking, so the first look comes 2 s after the connect and the last after at
    // least 6 × 2 = 12 s.
    for (int poll = 0; poll < kStatusPolls; ++poll) {
        auto waiting = timerDelay(&_app.timers(), kStatusPollMs);
        co_await std::move(waiting);
        auto asking = _app.graph().vpnChannel().getStatus();
        if (isUpOrPausedState(co_await std::move(asking)))
            co_return true;
    }
    co_return false;
}

} // namespace orbvane
