#pragma once

#include "core/util/value_notifier.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace orbvane {

class AppLockController;

// One entry of the idle time-out's drop-down.
struct TimeoutChoice {
    qint64 minutes = 0;
    QString label;
    friend bool operator==(const TimeoutChoice&, const TimeoutChoice&) = default;
};

// What the lock settings page shows, already in words.
struct AppLockSettingsView {
    QString title;
    QString lockSwitch;
    QString lockSubtitle;
    bool lockOn = false;
    // The rows below show only with a PIN.
    QString changePin;
    QString timeoutTitle;
    QString timeoutLabel;
    QList<TimeoutChoice> timeoutChoices;
    int timeoutIndex = 0;
    // The biometrics switch shows only when the runner can check.
    bool showsBiometrics = false;
    QString biometricsTitle;
    QString biometricsSubtitle;
    bool biometricsOn = false;
    QString lockNow;

    friend bool operator==(const AppLockSettingsView&, const AppLockSettingsView&) = default;
};

// The logic of "/app-lock": turning the lock on (a new PIN) and off (the
// current PIN), changing the PIN, the idle time-out, the biometrics switch
// and locking at once. Intents that can fail answer the text the page shows
// in a snack bar, empty when there is nothing to say.
class AppLockSettingsModel : public ValueNotifier<AppLockSettingsView> {
public:
    AppLockSettingsModel(AppLockController& controller, AppLocalizations texts, QObject* parent = nullptr);

    // The label of a stored time-out: "Only manually and when minimised"
    // for 0, "After an hour" for 60, "After N minutes" otherwise.
    static QString timeoutLabel(const AppLocalizations& texts, qint64 minutes);

    // Asks the runner whether it can check biometrics (the switch shows
    // only then).
    QCoro::Task<void> checkBiometrics();
    // A PIN from the new-PIN dialog (none: it was cancelled).
    QCoro::Task<QString> setNewPin(std::optional<QString> pin);
    // The text of the current-PIN dialog (none: cancelled); a wrong PIN
    // answers "Wrong PIN".
    QCoro::Task<QString> turnOff(std::optional<QString> currentPin);
    QCoro::Task<QString> chooseTimeout(int index);
    QCoro::Task<QString> setBiometrics(bool on);
    void lockNow();

private:
    AppLockSettingsView view() const;
    void refresh() { publish(view()); }

    AppLockController& _controller;
    AppLocalizations _texts;
    bool _biometricsAvailable = false;
};

} // namespace orbvane
