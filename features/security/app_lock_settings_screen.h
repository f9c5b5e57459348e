#pragma once

#include "features/screens/screen.h"
#include "features/security/app_lock_settings_model.h"

namespace orbvane {

class AppDropDown;
class ListTile;
class SwitchTile;
struct RouteMatch;

// The page of "/app-lock": the PIN lock's switch and, with a PIN, changing
// it, the idle time-out, the biometrics switch (when the runner can check)
// and "Lock now". Only binds AppLockSettingsModel; the dialogs it opens are
// NewPinDialog and CurrentPinDialog ("new-pin" and "current-pin" for
// open()).
class AppLockSettingsScreen : public Screen {
    Q_OBJECT
public:
    AppLockSettingsScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent = nullptr);

    QStringList openNames() const override;
    bool open(const QString& name) override;

    AppLockSettingsModel& model() { return _model; }

private:
    void showState();
    // Switching on and changing the PIN ask for a new one.
    static QCoro::Task<void> askNewPin(QPointer<AppLockSettingsScreen> screen);
    // Switching off asks for the current one.
    static QCoro::Task<void> askCurrentPin(QPointer<AppLockSettingsScreen> screen);
    using PinIntent = QCoro::Task<QString> (AppLockSettingsModel::*)(std::optional<QString>);
    // Awaits ASKING (a PIN dialog) and gives what it returns to INTENT.
    static QCoro::Task<void> askThen(QPointer<AppLockSettingsScreen> screen, QCoro::Task<std::optional<QString>> asking,
                                     PinIntent intent);
    // Shows a failure's text from TASK in a snack bar, when the page is
    // still there.
    static QCoro::Task<void> report(QPointer<AppLockSettingsScreen> screen, QCoro::Task<QString> task);

    AppLockSettingsModel _model;
    SwitchTile* _lockSwitch;
    QWidget* _pinRows;
    ListTile* _changePin;
    ListTile* _timeout;
    AppDropDown* _timeoutChoice;
    QWidget* _biometricsRow;
    SwitchTile* _biometrics;
    ListTile* _lockNow;
};

} // namespace orbvane
