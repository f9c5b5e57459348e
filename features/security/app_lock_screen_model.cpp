#include "features/security/app_lock_screen_model.h"

#include "features/security/app_lock_controller.h"

#include <QPointer>

namespace orbvane {

QString biometricMethodName(const AppLocalizations& texts, const QString& platform)
{
    if (platform == QLatin1String("windows"))
        return QStringLiteral("Windows Hello");
    if (platform == QLatin1String("macos"))
        return texts.lkTouchId();
    return texts.lkFingerOrFace();
}

AppLockScreenModel::AppLockScreenModel(AppLockController& controller, AppLocalizations texts, QObject* parent)
    : ValueNotifier({}, parent), _controller(controller), _texts(std::move(texts))
{
    publish(view());
    connect(&controller, &NotifierBase::changed, this, &AppLockScreenModel::refresh);
}

AppLockScreenView AppLockScreenModel::view() const
{
    return {.title = _texts.lgLocked(),
            .fieldLabel = _texts.lgCodeHint(),
            .submit = _texts.premiumLogin(),
            .error = _error,
            .biometricsButton = _texts.lkBiometricsTitle(),
            .showsBiometrics = _biometricsAvailable && _controller.state().biometricsEnabled && _controller.hasPin(),
            .biometricsRunning = _biometricsRunning};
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
        co_await std::move(cancelling);
        co_return true;
    }
    _error = _texts.privPinWrong();
    refresh();
    co_return false;
}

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
    _biometricsRunning = true;
    refresh();
    QPointer<AppLockScreenModel> self(this);
    // The runner here is the Mac's: the prompt names its method.
    auto checking = _controller.unlockWithBiometrics(
        _texts.privBiometricsHint(biometricMethodName(_texts, QStringLiteral("macos"))));
    co_await std::move(checking);
    if (!self)
        co_return;
    _biometricsRunning = false;
    refresh();
}

} // namespace orbvane
