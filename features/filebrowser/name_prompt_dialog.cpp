/*
 * Builds a card with one field and two buttons, and turns the way it closes into an optional text.
 * Confirming, or submitting from the field, finishes with the field's text, and cancelling
 * finishes without a value. The coroutine ask opens the dialog, waits for that result and converts
 * it.
 */
#include "features/filebrowser/name_prompt_dialog.h"

#include "features/widgets/app_button.h"
#include "features/widgets/app_text_field.h"
#include "features/widgets/dialog_card.h"

#include <QBoxLayout>
#include <QPointer>

namespace orbvane {
namespace {

constexpr int kPromptMinWidth = 280;
constexpr int kPromptMaxWidth = 480;
constexpr int kPromptMargin = 24;

} // namespace

NamePromptDialog::NamePromptDialog(QWidget* anchor, const Texts& texts)
    : ModalOverlay(anchor), _card(new DialogCard(texts.title, this)), _field(new AppTextField(texts.label))
{
    setObjectName(QStringLiteral("namePromptDialog"));
    // The field has no parent until the card's layout takes it in.
    _field->setText(texts.initial);
    _card->contentLayout()->addWidget(_field);
    auto* cancel = new AppButton(AppButton::Kind::Text, texts.cancel);
    cancel->setAccessibleName(texts.cancel);
    auto* confirm = new AppButton(AppButton::Kind::Text, texts.confirm);
    confirm->setAccessibleName(texts.confirm);
    _card->addButton(cancel);
    _card->addButton(confirm);
    connect(cancel, &QAbstractButton::clicked, this, [this] { finish(); });
    connect(confirm, &QAbstractButton::clicked, this, [this] { finish(_field->text()); });
    connect(_field, &AppTextField::submitted, this, [this](const QString& text) { finish(text); });
    // Focus given to the dialog goes on to the field, so typing can start there.
    setFocusProxy(_field);
}

QRect NamePromptDialog::panelRect() const
{
    // Current only once layoutPanel has placed the card.
    return _card->geometry();
}

void NamePromptDialog::layoutPanel()
{
    placeCentred(*_card, kPromptMargin, kPromptMinWidth, kPromptMaxWidth);
}

QCoro::Task<std::optional<QString>> NamePromptDialog::ask(QWidget* anchor, Texts texts)
{
    QPointer<ModalOverlay> dialog = new NamePromptDialog(anchor, texts);
    auto answer = ModalOverlay::openAndWait(dialog);
    const QVariant result = co_await std::move(answer);
    // A confirmed empty field is still a valid result and comes back as an empty string, not as
    // none.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

} // namespace orbvane
