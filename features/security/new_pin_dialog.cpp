/*
 * Builds the dialog with two hidden fields and lets it close with a PIN only when check() accepts
 * both. submit() runs the check, then either finishes with the PIN or marks one field and keeps
 * the dialog open. Typing in either field clears the marks again.
 */
#include "features/security/new_pin_dialog.h"

#include "features/widgets/app_button.h"
#include "features/widgets/app_text_field.h"
#include "features/widgets/dialog_card.h"
#include "features/widgets/dialog_text_result.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace orbvane {
namespace {

constexpr int kNewPinMargin = 24;
constexpr int kNewPinMinWidth = 280;
constexpr int kNewPinMaxWidth = 440;

// Gives both fields the same hiding and the same keyboard hints against predicting or storing the
// PIN.
AppTextField* hiddenPinField(const QString& label, QWidget* parent)
{
    auto* field = new AppTextField(label, AppTextField::Lines::Single, parent);
    field->setObscured(true);
    field->lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    return field;
}

} // namespace

// Works on plain texts, without widgets. Emptiness is tested first, since two empty fields would
// otherwise count as equal. " 12 " and "12" give "12"; "12" and "13" give the mismatch text.
NewPinDialog::Check NewPinDialog::check(const AppLocalizations& texts, const QString& first, const QString& second)
{
    const QString pin = first.trimmed();
    if (pin.isEmpty())
        return {std::nullopt, texts.privPinEmpty()};
    if (pin != second.trimmed())
        return {std::nullopt, texts.privPinMismatch()};
    return {pin, QString()};
}

// _texts is kept as a copy because submit() needs the refusal texts later. _card comes before the
// fields, whose parent it is.
NewPinDialog::NewPinDialog(QWidget* anchor, const AppLocalizations& texts)
    : ModalOverlay(anchor), _texts(texts), _card(new DialogCard(texts.privPinChange(), this)),
      _first(hiddenPinField(texts.privPinNew(), _card)), _second(hiddenPinField(texts.privPinRepeat(), _card)),
      _save(new AppButton(AppButton::Kind::Text, texts.fsIgnoreRulesSave()))
{
    setObjectName(QStringLiteral("newPinDialog"));
    const AppTheme& theme = ThemeScope::of(this);
    _first->setObjectName(QStringLiteral("newPinFirst"));
    _second->setObjectName(QStringLiteral("newPinSecond"));
    auto* note = new QLabel(texts.privLockNote(), _card);
    note->setObjectName(QStringLiteral("newPinNote"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setFont(theme.font(TextRole::BodySmall));
    note->setForegroundRole(QPalette::PlaceholderText);
    _card->contentLayout()->addWidget(_first);
    _card->contentLayout()->addWidget(_second);
    _card->contentLayout()->addWidget(note);
    auto* cancel = new AppButton(AppButton::Kind::Text, texts.premiumCancel());
    cancel->setObjectName(QStringLiteral("newPinCancel"));
    _save->setObjectName(QStringLiteral("newPinSave"));
    _card->addButton(cancel);
    _card->addButton(_save);
    connect(cancel, &AppButton::clicked, this, [this] { finish(); });
    connect(_save, &AppButton::clicked, this, &NewPinDialog::submit);
    // A mismatch concerns both fields, so a change in either one makes the shown reason out of
    // date.
    for (AppTextField* field : {_first, _second}) {
        connect(field, &AppTextField::textChanged, this, [this] {
            _first->setErrorText(QString());
            _second->setErrorText(QString());
        });
    }
    // With the tab reason a line edit normally selects its content, so a second PIN typed earlier
    // is replaced by the new one.
    connect(_first, &AppTextField::submitted, this, [this] { _second->lineEdit()->setFocus(Qt::TabFocusReason); });
    connect(_second, &AppTextField::submitted, this, &NewPinDialog::submit);
    setFocusProxy(_first->lineEdit());
}

QString NewPinDialog::errorText() const
{
    return _first->hasError() ? _first->errorText() : _second->errorText();
}

void NewPinDialog::submit()
{
    const Check result = check(_texts, _first->text(), _second->text());
    if (result.pin) {
        finish(*result.pin);
        return;
    }
    // Repeats the first test of check(): if the first field is not empty, the refusal can only be
    // a mismatch, which is shown on the second.
    AppTextField* atFault = _first->text().trimmed().isEmpty() ? _first : _second;
    atFault->setErrorText(result.error);
    atFault->lineEdit()->setFocus(Qt::OtherFocusReason);
    // The error text can change the card's height, so the card is placed again.
    layoutPanel();
}

QRect NewPinDialog::panelRect() const
{
    return _card->geometry();
}

void NewPinDialog::layoutPanel()
{
    placeCentred(*_card, kNewPinMargin, kNewPinMinWidth, kNewPinMaxWidth);
}

QCoro::Task<std::optional<QString>> NewPinDialog::ask(QWidget* anchor, const AppLocalizations& texts)
{
    return textResultOf(new NewPinDialog(anchor, texts));
}

} // namespace orbvane
