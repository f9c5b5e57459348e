/*
 * Builds the dialog around one hidden field and two buttons, and turns its end into a task's
 * result. Each way to confirm goes through one lambda, which finishes with the trimmed text, while
 * Cancel finishes without a value.
 */
#include "features/security/current_pin_dialog.h"

#include "features/widgets/app_button.h"
#include "features/widgets/app_text_field.h"
#include "features/widgets/dialog_card.h"
#include "features/widgets/dialog_text_result.h"

#include <QBoxLayout>
#include <QLineEdit>

namespace orbvane {
namespace {

constexpr int kCurrentPinMargin = 24;
constexpr int kCurrentPinMinWidth = 280;
constexpr int kCurrentPinMaxWidth = 440;

} // namespace

// _card is the parent of _field, so it must stay declared before it.
CurrentPinDialog::CurrentPinDialog(QWidget* anchor, const AppLocalizations& texts)
    : ModalOverlay(anchor), _card(new DialogCard(texts.privLockOffTitle(), this)),
      _field(new AppTextField(texts.privPinCurrent(), AppTextField::Lines::Single, _card)),
      _cancel(new AppButton(AppButton::Kind::Text, texts.premiumCancel())),
      _turnOff(new AppButton(AppButton::Kind::Filled, texts.privTurnOff()))
{
    setObjectName(QStringLiteral("currentPinDialog"));
    _field->setObjectName(QStringLiteral("currentPinField"));
    _field->setObscured(true);
    // Obscuring only changes what is drawn. The hints also ask on-screen keyboards not to predict
    // or store the PIN.
    _field->lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    _card->contentLayout()->addWidget(_field);
    _cancel->setObjectName(QStringLiteral("currentPinCancel"));
    _turnOff->setObjectName(QStringLiteral("currentPinTurnOff"));
    _card->addButton(_cancel);
    _card->addButton(_turnOff);
    // Trimmed because PinRecord::matches() expects it: " 1234 " becomes "1234". An empty field
    // gives an empty text, which differs from the none of Cancel.
    const auto turnOff = [this] { finish(_field->text().trimmed()); };
    connect(_cancel, &AppButton::clicked, this, [this] { finish(); });
    connect(_turnOff, &AppButton::clicked, this, turnOff);
    connect(_field, &AppTextField::submitted, this, turnOff);
    // Focus given to the dialog lands in the field, so typing can start at once.
    setFocusProxy(_field->lineEdit());
}

QRect CurrentPinDialog::panelRect() const
{
    return _card->geometry();
}

void CurrentPinDialog::layoutPanel()
{
    placeCentred(*_card, kCurrentPinMargin, kCurrentPinMinWidth, kCurrentPinMaxWidth);
}

QCoro::Task<std::optional<QString>> CurrentPinDialog::ask(QWidget* anchor, const AppLocalizations& texts)
{
    return textResultOf(new CurrentPinDialog(anchor, texts));
}

} // namespace orbvane
