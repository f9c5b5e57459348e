/*
 * Turns the controller's lock state into the texts and flags of the lock screen. Inputs change
 * _error or a biometrics flag and then call refresh, which rebuilds the whole view and starts or
 * stops the countdown to match.
 */
#include "features/security/app_lock_screen_model.h"

#include "core/util/timer_source.h"
#include "features/security/app_lock_controller.h"

#include <QPointer>

#include <algorithm>

namespace orbvane {

QString biometricMethodName(const AppLocalizations& texts, const QString& platform)
{
    if (platform == QLatin1String("windows"))
        return QStringLiteral("Windows Hello");
    if (platform == QLatin1String("macos"))
        return texts.lkTouchId();
    return texts.lkFingerOrFace();
}

// Rounds up so that 0:00 does not appear while time remains: 1 ms gives 0:01, 61001 ms gives 1:02,
// and 3599001 ms already gives 1:00:00. A negative wait counts as 0.
QString lockWaitText(qint64 ms)
{
    const qint64 seconds = (std::max<qint64>(ms, 0) + 999) / 1000;
    const QChar zero(u'0');
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, zero);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, zero)
        .arg(seconds % 60, 2, 10, zero);
}

AppLockScreenModel::AppLockScreenModel(AppLockController& controller, AppLocalizations texts, TimerSource& timers,
                                       QObject* parent)
    : ValueNotifier({}, parent), _controller(controller), _texts(std::move(texts)), _timers(timers)
{
    refresh();
    connect(&controller, &NotifierBase::changed, this, &AppLockScreenModel::refresh);
}

AppLockScreenModel::~AppLockScreenModel() = default;

AppLockScreenView AppLockScreenModel::view() const
{
    // Read once, so the text and the waiting flag agree. A running wait hides _error.
    const qint64 waitMs = _controller.pinWaitMs();
    return {.title = _texts.lgLocked(),
            .fieldLabel = _texts.lgCodeHint(),
            .submit = _texts.premiumLogin(),
            .error = waitMs > 0 ? _texts.lgWaitBeforeNextPin(lockWaitText(waitMs)) : _error,
            .waiting = waitMs > 0,
            .biometricsButton = _texts.lkBiometricsTitle(),
            .showsBiometrics = _biometricsAvailable && _controller.state().biometricsEnabled && _controller.hasPin(),
            .biometricsRunning = _biometricsRunning};
}

// Publishes first, because the tests below read the new state. Each tick asks the controller for
// the remaining wait again, so late ticks add no error.
void AppLockScreenModel::refresh()
{
    publish(view());
    // Stopped, not dropped: this may run inside the countdown's own tick.
    if (!state().waiting && _countdown)
        _countdown->cancel();
    else if (state().waiting && (!_countdown || !_countdown->isActive()))
        _countdown = _timers.periodic(1000, [this] { refresh(); });
}

QCoro::Task<void> AppLockScreenModel::checkBiometrics()
{
    return _controller.whenBiometricsKnown(this, [this](bool available) {
        _biometricsAvailable = available;
        refresh();
    });
}

QCoro::Task<bool> AppLockScreenModel::submitPin(QString pin)
{
    if (_controller.unlockWithPin(pin)) {
        auto cancelling = _controller.cancelBiometrics();
        // The unlock may have discarded the screen and this model with it, so nothing after this
        // await uses a member.
        co_await std::move(cancelling);
        co_return true;
    }
    // A PIN refused during a wait shows the wait, not "Wrong PIN".
    _error = _controller.pinWaitMs() > 0 ? QString() : _texts.privPinWrong();
    refresh();
    co_return false;
}

// Clears only _error; the wait text comes from the controller and stays while the user types.
void AppLockScreenModel::typed()
{
    if (_error.isEmpty())
        return;
    _error.clear();
    refresh();
}

QCoro::Task<void> AppLockScreenModel::unlockByBiometrics()
{
    if (_biometricsRunning)
        co_return;
    // Set before the await, so a second click meanwhile returns at once.
    _biometricsRunning = true;
    refresh();
    QPointer<AppLockScreenModel> self(this);
    // The runner here is the Mac's: the prompt names its method.
    auto checking = _controller.unlockWithBiometrics(
        _texts.privBiometricsHint(biometricMethodName(_texts, QStringLiteral("macos"))));
    co_await std::move(checking);
    // The model may be destroyed while the prompt is open.
    if (!self)
        co_return;
    _biometricsRunning = false;
    refresh();
}

} // namespace orbvane
