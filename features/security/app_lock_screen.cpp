/*
 * Lays out the PIN page and binds it to the AppLockScreenModel it owns. Keystrokes, submits and
 * the biometrics button call into the model; the model's changes come back through showState,
 * which copies the view's changing parts onto the widgets. A submit runs as a coroutine that may
 * outlive the screen, because a successful unlock makes the gate discard it.
 */
#include "features/security/app_lock_screen.h"

#include "core/diagnostics/error_reporter.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_text_field.h"
#include "features/widgets/heading_label.h"
#include "features/widgets/themed_icon.h"
#include "theme/theme_scope.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kLockColumnMaxWidth = 360;
constexpr int kLockIconSize = 64;
constexpr int kLockPageMargin = 24;

} // namespace

// _model is declared first and publishes its view in its own constructor, so the labels can be
// read from its state here. They are read once: showState does not update the title or the
// captions.
AppLockScreen::AppLockScreen(AppLockController& controller, const AppLocalizations& texts, TimerSource& timers,
                             QWidget* parent)
    : QWidget(parent), _model(controller, texts, timers), _column(new QWidget(this)),
      _title(new HeadingLabel(_model.state().title, this)), _field(new AppTextField(_model.state().fieldLabel)),
      _submit(new AppButton(AppButton::Kind::Filled, _model.state().submit)),
      _arrow(new AppIconButton(AppIcons::icon(AppIcons::Name::ArrowForward), _model.state().submit)),
      _biometrics(new AppButton(AppButton::Kind::Text, AppIcons::icon(AppIcons::Name::Fingerprint),
                                _model.state().biometricsButton))
{
    setObjectName(QStringLiteral("appLockScreen"));
    const AppTheme& theme = ThemeScope::of(parent);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kLockPageMargin, kLockPageMargin, kLockPageMargin, kLockPageMargin);
    QWidget* column = _column;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* icon = new ThemedIcon(AppIcons::Name::Lock, kLockIconSize, &ColorScheme::primary, column);
    icon->setObjectName(QStringLiteral("appLockIcon"));
    _title->setObjectName(QStringLiteral("appLockTitle"));
    _title->setFont(theme.font(TextRole::HeadlineSmall));
    _title->setAlignment(Qt::AlignCenter);
    _title->setWordWrap(true);
    _field->setObjectName(QStringLiteral("appLockPin"));
    _field->setObscured(true);
    // Obscuring only affects what is drawn; these hints ask the input method not to predict or
    // keep the PIN.
    _field->lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    auto* arrow = _arrow;
    arrow->setObjectName(QStringLiteral("appLockArrow"));
    arrow->setMirroredInRightToLeft(true);
    _field->addTrailingButton(arrow);
    _submit->setObjectName(QStringLiteral("appLockSubmit"));
    _biometrics->setObjectName(QStringLiteral("appLockBiometrics"));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(_title);
    layout->addSpacing(8);
    layout->addWidget(_field);
    layout->addWidget(_submit);
    layout->addWidget(_biometrics, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    connect(_field, &AppTextField::textChanged, this, [this] { _model.typed(); });
    connect(_field, &AppTextField::submitted, this, &AppLockScreen::submit);
    connect(arrow, &AppIconButton::clicked, this, &AppLockScreen::submit);
    connect(_submit, &AppButton::clicked, this, &AppLockScreen::submit);
    connect(_biometrics, &AppButton::clicked, this,
            [this] { ErrorReporter::runDetached(_model.unlockByBiometrics()); });
    connect(&_model, &NotifierBase::changed, this, &AppLockScreen::showState);
    // Giving the screen the focus puts the cursor in the PIN field.
    setFocusProxy(_field->lineEdit());
    // The model published its first view before the connection above existed, so it is applied by
    // hand.
    showState();
    // Started after connecting, so the answer reaches showState however soon it comes. Until then
    // the biometrics button stays hidden.
    ErrorReporter::runDetached(_model.checkBiometrics());
}

// During a wait the arrow and the button are disabled but the field is not. A submit from the
// field still reaches the model, which answers with the remaining wait.
void AppLockScreen::showState()
{
    const AppLockScreenView& view = _model.state();
    _field->setErrorText(view.error);
    _submit->setEnabled(!view.waiting);
    _arrow->setEnabled(!view.waiting);
    _biometrics->setVisible(view.showsBiometrics);
    _biometrics->setBusy(view.biometricsRunning);
    _biometrics->setEnabled(!view.biometricsRunning);
}

void AppLockScreen::submit()
{
    ErrorReporter::runDetached(submitPin(QPointer<AppLockScreen>(this), _field->text()));
}

// Static, with a QPointer instead of this, so that the code after the await can find out whether
// the screen still exists. The PIN is taken by value for the same reason: it does not depend on
// the field.
QCoro::Task<void> AppLockScreen::submitPin(QPointer<AppLockScreen> screen, QString pin)
{
    auto submitting = screen->_model.submitPin(pin);
    const bool unlocked = co_await std::move(submitting);
    // Once unlocked there is nothing to tidy, as the gate drops the whole screen. The null test
    // must come before any further use of the screen.
    if (unlocked || !screen)
        co_return;
    // Cleared by the screen, not typed: the error stays.
    const QSignalBlocker quiet(screen->_field);
    // Unblocked, this would emit textChanged, and typed() would wipe the error just shown.
    screen->_field->setText(QString());
    // A click on the button may have taken the focus; the next try can be typed at once.
    screen->_field->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void AppLockScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // After the first frame, once the page is really on screen.
    QTimer::singleShot(0, this, [self = QPointer<AppLockScreen>(this)] {
        // The gate may have left the lock page before the timer fires, and a hidden field should
        // not take the focus.
        if (self && self->isVisible())
            self->_field->lineEdit()->setFocus(Qt::OtherFocusReason);
    });
}

// With margins of 24 on both sides, a width of 800 gives a column of 360 and a width of 300 gives
// 252. Below 48 the difference is negative and is raised to 0.
void AppLockScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The column takes up to its widest measure, less the page's margins.
    _column->setFixedWidth(std::max(0, std::min(kLockColumnMaxWidth, width() - 2 * kLockPageMargin)));
}

// Sees the keys that the focused child did not take. Accepting one keeps it from travelling on to
// the parent widgets; the rest go to the base class. Alt is tested as a bit, so Alt+Shift+Left is
// stopped as well.
void AppLockScreen::keyPressEvent(QKeyEvent* event)
{
    // No way back out of the lock: Escape and Back stop here.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back ||
        (event->key() == Qt::Key_Left && event->modifiers() & Qt::AltModifier)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace orbvane
