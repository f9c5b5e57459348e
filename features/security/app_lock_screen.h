#pragma once

#include "features/security/app_lock_screen_model.h"

#include <QWidget>

class QLabel;

namespace orbvane {

class AppButton;
class AppIconButton;
class AppLockController;
class AppTextField;
class TimerSource;

// The page the gate shows while the app is locked: a lock icon, "The app is
// locked", the PIN field (Enter, its arrow and the button submit) with the
// error under it, and the biometrics button when the model offers it. It
// has no way back; the gate replaces it by the app once unlocked. Only
// binds AppLockScreenModel.
class AppLockScreen : public QWidget {
    Q_OBJECT
public:
    AppLockScreen(AppLockController& controller, const AppLocalizations& texts, TimerSource& timers,
                  QWidget* parent = nullptr);

    AppLockScreenModel& model() { return _model; }
    AppTextField* pinField() const { return _field; }
    AppButton* submitButton() const { return _submit; }
    AppButton* biometricsButton() const { return _biometrics; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showState();
    void submit();
    static QCoro::Task<void> submitPin(QPointer<AppLockScreen> screen, QString pin);

    AppLockScreenModel _model;
    QWidget* _column;
    QLabel* _title;
    AppTextField* _field;
    AppButton* _submit;
    AppIconButton* _arrow;
    AppButton* _biometrics;
};

} // namespace orbvane
