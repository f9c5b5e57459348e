#pragma once

#include "core/util/value_notifier.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace orbvane {

class AppLockController;
class TimerHandle;
class TimerSource;

// The name of the system's biometric method for PLATFORM ("windows",
// "macos", anything else) in the catalogue's words.
QString biometricMethodName(const AppLocalizations& texts, const QString& platform);

// A wait of MS as the lock screen counts it down: "m:ss", or "h:mm:ss"
// from an hour, whole seconds rounded up.
QString lockWaitText(qint64 ms);

// What the lock screen shows, already in words.
struct AppLockScreenView {
    QString title;
    QString fieldLabel;
    QString submit;
    // Under the field after a wrong PIN, or how long the next PIN must
    // wait; empty otherwise.
    QString error;
    // Too many wrong PINs: the field takes no PIN until the wait is over.
    bool waiting = false;
    // The biometrics button: shown only when the runner can check, the
    // switch is on and a PIN is set; busy while a check runs.
    QString biometricsButton;
    bool showsBiometrics = false;
    bool biometricsRunning = false;

    friend bool operator==(const AppLockScreenView&, const AppLockScreenView&) = default;
};

// The lock screen's logic: the PIN entry (a wrong PIN shows "Wrong PIN"
// until the next keystroke; after too many the wait the controller imposes,
// counted down each second on TIMERS) and the biometric unlock, one check
// at a time. The gate replaces the screen by the app once the controller is
// unlocked.
class AppLockScreenModel : public ValueNotifier<AppLockScreenView> {
public:
    AppLockScreenModel(AppLockController& controller, AppLocalizations texts, TimerSource& timers,
                       QObject* parent = nullptr);
    ~AppLockScreenModel() override;

    // Asks the runner once whether it can check biometrics.
    QCoro::Task<void> checkBiometrics();
    // True when PIN unlocked the app (a biometric prompt still open is
    // then cancelled); false shows the error.
    QCoro::Task<bool> submitPin(QString pin);
    // A keystroke in the field clears the error.
    void typed();
    // One biometric check; ignored while one runs.
    QCoro::Task<void> unlockByBiometrics();

private:
    AppLockScreenView view() const;
    void refresh();

    AppLockController& _controller;
    AppLocalizations _texts;
    TimerSource& _timers;
    // Ticks once a second while a wait is shown, and only then.
    std::unique_ptr<TimerHandle> _countdown;
    QString _error;
    bool _biometricsAvailable = false;
    bool _biometricsRunning = false;
};

} // namespace orbvane
