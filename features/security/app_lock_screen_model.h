#pragma once

#include "core/util/value_notifier.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QString>

namespace orbvane {

class AppLockController;

// The name of the system's biometric method for PLATFORM ("windows",
// "macos", anything else) in the catalogue's words.
QString biometricMethodName(const AppLocalizations& texts, const QString& platform);

// What the lock screen shows, already in words.
struct AppLockScreenView {
    QString title;
    QString fieldLabel;
    QString submit;
    // Under the field after a wrong PIN; empty otherwise.
    QString error;
    // The biometrics button: shown only when the runner can check, the
    // switch is on and a PIN is set; busy while a check runs.
    QString biometricsButton;
    bool showsBiometrics = false;
    bool biometricsRunning = false;

    friend bool operator==(const AppLockScreenView&, const AppLockScreenView&) = default;
};

// The lock screen's logic: the PIN entry (a wrong PIN shows "Wrong PIN"
// until the next keystroke; there is no count of attempts) and the
// biometric unlock, one check at a time. The gate replaces the screen by
// the app once the controller is unlocked.
class AppLockScreenModel : public ValueNotifier<AppLockScreenView> {
public:
    AppLockScreenModel(AppLockController& controller, AppLocalizations texts, QObject* parent = nullptr);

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
    void refresh() { publish(view()); }

    AppLockController& _controller;
    AppLocalizations _texts;
    QString _error;
    bool _biometricsAvailable = false;
    bool _biometricsRunning = false;
};

} // namespace orbvane
