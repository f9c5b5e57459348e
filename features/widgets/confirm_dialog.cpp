/*
 * Builds a modal question from a card, a message and two text buttons, and turns the way it closes
 * into a bool. Each button calls finish() with its answer, and ask() opens the dialog, waits for
 * that result and returns it to the awaiting caller.
 */
#include "features/widgets/confirm_dialog.h"

#include "features/widgets/app_button.h"
#include "features/widgets/dialog_card.h"
#include "theme/theme_scope.h"

#include <QBoxLayout>
#include <QLabel>

namespace orbvane {
namespace {

constexpr int kConfirmMinWidth = 280;
constexpr int kConfirmMaxWidth = 560;
constexpr int kConfirmMargin = 24;

QAbstractButton* makeConfirmButton(const QString& text, ConfirmDialog::Kind kind)
{
    auto* button = new AppButton(AppButton::Kind::Text, text);
    button->setAccessibleName(text);
    button->setDestructive(kind == ConfirmDialog::Kind::Destructive);
    return button;
}

} // namespace

ConfirmDialog::ConfirmDialog(QWidget* anchor, const Texts& texts, Kind kind)
    : ModalOverlay(anchor), _kind(kind), _card(new DialogCard(texts.title, this)), _message(new QLabel(texts.message)),
      _cancel(new AppButton(AppButton::Kind::Text, texts.cancel)), _confirm(makeConfirmButton(texts.confirm, kind))
{
    setObjectName(QStringLiteral("confirmDialog"));
    _message->setObjectName(QStringLiteral("dialogMessage"));
    // Plain text shows any markup in the message, for instance in a file name, as literal
    // characters.
    _message->setTextFormat(Qt::PlainText);
    _message->setWordWrap(true);
    _message->setFont(ThemeScope::of(this).font(TextRole::BodyMedium));
    _message->setForegroundRole(QPalette::PlaceholderText);
    _card->contentLayout()->addWidget(_message);
    // This comes after addWidget(), which gives the label its parent; showing a label without one
    // would open it as a window of its own. An empty message hides the label, so it takes no room.
    _message->setHidden(texts.message.isEmpty());
    _cancel->setObjectName(QStringLiteral("dialogCancel"));
    _cancel->setAccessibleName(texts.cancel);
    _confirm->setObjectName(QStringLiteral("dialogConfirm"));
    _card->addButton(_cancel);
    _card->addButton(_confirm);
    connect(_cancel, &QAbstractButton::clicked, this, [this] { finish(false); });
    connect(_confirm, &QAbstractButton::clicked, this, [this] { finish(true); });
    // Focus given to the dialog lands on this button, which decides what the keyboard presses
    // first.
    setFocusProxy(kind == Kind::Destructive ? _cancel : _confirm);
}

QRect ConfirmDialog::panelRect() const
{
    return _card->geometry();
}

void ConfirmDialog::layoutPanel()
{
    placeCentred(*_card, kConfirmMargin, kConfirmMinWidth, kConfirmMaxWidth);
}

// The texts are taken by value, so the coroutine holds its own copy and does not depend on the
// caller's strings.
QCoro::Task<bool> ConfirmDialog::ask(QWidget* anchor, Texts texts, Kind kind)
{
    QPointer<ModalOverlay> dialog = new ConfirmDialog(anchor, texts, kind);
    auto answer = ModalOverlay::openAndWait(dialog);
    const QVariant result = co_await std::move(answer);
    // An invalid QVariant converts to false, so closing without a result counts as not confirmed.
    co_return result.toBool();
}

} // namespace orbvane
