/*
 * Puts a message, a progress bar and a cancel button on a card laid over the anchor. A new message
 * or cancel text can change the card's size, so those setters lay the panel out again, while
 * progress goes straight to the bar. The button and Escape both end in cancel(), which reports the
 * cancellation and then finishes the overlay.
 */
#include "features/widgets/progress_dialog.h"

#include "features/widgets/app_button.h"
#include "features/widgets/dialog_card.h"
#include "features/widgets/linear_progress.h"
#include "theme/theme_scope.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>

namespace orbvane {
namespace {

constexpr int kProgressMinWidth = 280;
constexpr int kProgressMaxWidth = 480;
constexpr int kProgressMargin = 24;

} // namespace

ProgressDialog::ProgressDialog(QWidget* anchor, const QString& title, const QString& message)
    : ModalOverlay(anchor), _card(new DialogCard(title, this)), _message(new QLabel(message)), _bar(new LinearProgress),
      _cancel(new AppButton(AppButton::Kind::Text, QString()))
{
    setObjectName(QStringLiteral("progressDialog"));
    // Only the owner or the cancel button ends the work's dialog.
    setDismissible(false);
    _message->setObjectName(QStringLiteral("dialogMessage"));
    // Characters that look like markup are shown as they are.
    _message->setTextFormat(Qt::PlainText);
    _message->setWordWrap(true);
    _message->setFont(ThemeScope::of(this).font(TextRole::BodyMedium));
    _message->setForegroundRole(QPalette::PlaceholderText);
    _card->contentLayout()->addWidget(_message);
    _card->contentLayout()->addWidget(_bar);
    _bar->setAccessibleName(title);
    _cancel->setObjectName(QStringLiteral("dialogCancel"));
    // The explicit hide keeps isCancelable() false until setCancelText supplies a text.
    _cancel->hide();
    _card->addButton(_cancel);
    connect(_cancel, &AppButton::clicked, this, &ProgressDialog::cancel);
}

void ProgressDialog::setMessage(const QString& message)
{
    _message->setText(message);
    layoutPanel();
}

void ProgressDialog::setProgress(std::optional<double> fraction)
{
    _bar->setValue(fraction);
}

std::optional<double> ProgressDialog::progress() const
{
    return _bar->value();
}

void ProgressDialog::setCancelText(const QString& text)
{
    _cancel->setText(text);
    _cancel->setAccessibleName(text);
    _cancel->setVisible(!text.isEmpty());
    // Focus given to the dialog goes to the button while it is shown; the proxy is dropped with
    // it, so focus is not sent to a hidden widget.
    setFocusProxy(text.isEmpty() ? nullptr : _cancel);
    layoutPanel();
}

bool ProgressDialog::isCancelable() const
{
    // isHidden() tells the button's own state, so the answer is right even before the dialog is on
    // screen, when isVisible() would be false.
    return !_cancel->isHidden();
}

void ProgressDialog::cancel()
{
    if (isFinished()) {
        return;
    }
    // Directly connected slots run before finish() is called.
    emit canceled();
    finish();
}

QRect ProgressDialog::panelRect() const
{
    return _card->geometry();
}

void ProgressDialog::layoutPanel()
{
    placeCentred(*_card, kProgressMargin, kProgressMinWidth, kProgressMaxWidth);
}

void ProgressDialog::keyPressEvent(QKeyEvent* event)
{
    // Without a cancel button, Escape goes to the base class like other keys.
    if (event->key() == Qt::Key_Escape && isCancelable()) {
        cancel();
        return;
    }
    ModalOverlay::keyPressEvent(event);
}

} // namespace orbvane
