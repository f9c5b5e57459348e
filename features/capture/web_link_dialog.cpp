/*
 * Asks for one web address in a modal card and hands back the trimmed text. The Create button and
 * the field's submit signal both end in answer(), which either keeps the form open with an error
 * or finishes the overlay with the text. Cancel finishes it without a value, and ask() turns that
 * into none.
 */
#include "features/capture/web_link_dialog.h"

#include "core/capture/capture_names.h"
#include "core/capture/clipboard_names.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_text_field.h"
#include "features/widgets/dialog_card.h"
#include "l10n/app_localizations.h"

#include <QBoxLayout>
#include <QLineEdit>

namespace orbvane {
namespace {

constexpr int kLinkMinWidth = 280;
constexpr int kLinkMaxWidth = 480;
constexpr int kLinkMargin = 24;

} // namespace

WebLinkDialog::WebLinkDialog(QWidget* anchor, const AppLocalizations& texts)
    : ModalOverlay(anchor), _card(new DialogCard(texts.wcUrlLinkTitle(), this)), _field(new AppTextField(QString())),
      _invalid(texts.wcUrlLinkInvalid())
{
    setObjectName(QStringLiteral("webLinkDialog"));
    _field->setHint(texts.wcUrlLinkHint());
    _field->setAccessibleName(texts.wcUrlLinkTitle());
    if (QLineEdit* line = _field->lineEdit()) {
        // Hints only steer on-screen keyboards and input methods; they check nothing, so answer()
        // still has to.
        line->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
        // Addresses read left to right in every language.
        line->setLayoutDirection(Qt::LeftToRight);
    }
    _card->contentLayout()->addWidget(_field);
    auto* cancel = new AppButton(AppButton::Kind::Text, texts.wcCancel());
    cancel->setAccessibleName(texts.wcCancel());
    auto* create = new AppButton(AppButton::Kind::Filled, texts.wcUrlLinkCreate());
    create->setAccessibleName(texts.wcUrlLinkCreate());
    create->setObjectName(QStringLiteral("webLinkCreate"));
    _card->addButton(cancel);
    _card->addButton(create);
    connect(cancel, &QAbstractButton::clicked, this, [this] { finish(); });
    connect(create, &QAbstractButton::clicked, this, [this] { answer(_field->text()); });
    connect(_field, &AppTextField::submitted, this, [this](const QString& text) { answer(text); });
    // An edit clears the error, so the message stands only next to the text that was refused.
    connect(_field, &AppTextField::textChanged, this, [this] { _field->setErrorText(QString()); });
    setFocusProxy(_field);
}

void WebLinkDialog::answer(const QString& text)
{
    // The address goes into a shortcut file line by line: only what the
    // clipboard takes for a link leaves the form.
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty() && !looksLikeWebUrl(normalizeWebUrl(trimmed))) {
        _field->setErrorText(_invalid);
        return;
    }
    finish(trimmed);
}

QRect WebLinkDialog::panelRect() const
{
    return _card->geometry();
}

void WebLinkDialog::layoutPanel()
{
    placeCentred(*_card, kLinkMargin, kLinkMinWidth, kLinkMaxWidth);
}

QCoro::Task<std::optional<QString>> WebLinkDialog::ask(QPointer<WebLinkDialog> dialog)
{
    auto answer = ModalOverlay::openAndWait(QPointer<ModalOverlay>(dialog.data()));
    const QVariant result = co_await std::move(answer);
    // A QVariant holding an empty string is still valid, so an empty answer stays distinct from a
    // cancelled dialog.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

} // namespace orbvane
