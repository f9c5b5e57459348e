/*
 * Builds a question card with two buttons inside a modal overlay and turns the answer into a bool.
 * Both buttons end the overlay through finish(), with false or true. ask() opens the dialog,
 * suspends until the overlay has a result and converts it.
 */
#include "features/widgets/alert_dialog.h"

#include "features/widgets/app_button.h"
#include "features/widgets/dialog_card.h"
#include "theme/theme_scope.h"

#include <QBoxLayout>
#include <QLabel>

namespace orbvane {
namespace {

constexpr int minWidth = 280;
constexpr int kAlertMaxWidth = 560;
constexpr int margin = 24;

} // namespace

AlertDialog::AlertDialog(QWidget* anchor, const Texts& texts)
    : ModalOverlay(anchor), _card(new DialogCard(texts.title, this)),
      _cancel(new AppButton(AppButton::Kind::Text, texts.cancel)),
      _action(new AppButton(AppButton::Kind::Text, texts.action))
{
    setObjectName(QStringLiteral("alertDialog"));
    auto* message = new QLabel(texts.message, _card);
    message->setObjectName(QStringLiteral("dialogMessage"));
    // Markup in a message, such as a name with angle brackets, is shown as typed instead of being
    // read as rich text.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setFont(ThemeScope::of(this).font(TextRole::BodyMedium));
    message->setForegroundRole(QPalette::PlaceholderText);
    _card->contentLayout()->addWidget(message);
    _cancel->setObjectName(QStringLiteral("dialogCancel"));
    _action->setObjectName(QStringLiteral("dialogAction"));
    _card->addButton(_cancel);
    _card->addButton(_action);
    connect(_cancel, &AppButton::clicked, this, [this] { finish(false); });
    connect(_action, &AppButton::clicked, this, [this] { finish(true); });
    setFocusProxy(_action);
}

QRect AlertDialog::panelRect() const
{
    return _card->geometry();
}

void AlertDialog::layoutPanel()
{
    placeCentred(*_card, margin, minWidth, kAlertMaxWidth);
}

QCoro::Task<bool> AlertDialog::ask(QWidget* anchor, Texts texts)
{
    QPointer<ModalOverlay> dialog = new AlertDialog(anchor, texts);
    auto answer = ModalOverlay::openAndWait(dialog);
    const QVariant result = co_await std::move(answer);
    // A QVariant without a value converts to false, so an overlay that ends with no answer counts
    // as cancelled.
    co_return result.toBool();
}

} // namespace orbvane
