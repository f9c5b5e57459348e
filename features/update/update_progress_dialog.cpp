/*
 * Shows the state of a running update on a card and keeps it current. The path runs one way: the
 * model publishes a view, showState() copies it into the widgets, and a view that is no longer
 * open ends the dialog. The button does not end the dialog itself but closes the model, so a tap
 * and the model's own delayed close arrive by the same route. The model is started last, when its
 * signal is connected and the widgets exist.
 */
#include "features/update/update_progress_dialog.h"

#include "features/widgets/app_button.h"
#include "features/widgets/dialog_card.h"
#include "features/widgets/linear_progress.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLayout>

namespace orbvane {
namespace {

constexpr int kMinWidth = 280;
constexpr int kMaxWidth = 560;
constexpr int kMargin = 24;

} // namespace

// Members initialise in the header's order, which matters here: _l10n has to come before _model,
// which is given it, and _model before _card, which takes its first title from the model's state.
UpdateProgressDialog::UpdateProgressDialog(QWidget* anchor, VpnPlatformChannel& channel, TimerSource& timers,
                                           AppLocalizations l10n)
    : ModalOverlay(anchor), _l10n(std::move(l10n)), _model(channel, timers, _l10n),
      _card(new DialogCard(_model.state().title, this)),
      _title(_card->findChild<QLabel*>(QStringLiteral("dialogTitle"))), _progress(new LinearProgress),
      _text(new QLabel), _button(new AppButton(AppButton::Kind::Text, QString()))
{
    setObjectName(QStringLiteral("updateProgressDialog"));
    // Only its button closes it: the download is the runner's, and a stray
    // tap must not hide where it stands.
    setDismissible(false);
    _progress->setObjectName(QStringLiteral("updateProgressBar"));
    _text->setObjectName(QStringLiteral("updateProgressText"));
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    _text->setFont(ThemeScope::of(this).font(TextRole::BodyMedium));
    _text->setForegroundRole(QPalette::PlaceholderText);
    _card->contentLayout()->addWidget(_progress);
    _card->contentLayout()->addWidget(_text);
    _button->setObjectName(QStringLiteral("updateProgressButton"));
    _card->addButton(_button);
    setFocusProxy(_button);
    connect(_button, &AppButton::clicked, this, [this] { _model.close(); });
    connect(&_model, &NotifierBase::changed, this, &UpdateProgressDialog::showState);
    // The model published its first view in its own constructor, before anything was connected, so
    // that view is drawn by hand.
    showState();
    _model.start();
}

void UpdateProgressDialog::showState()
{
    const UpdateProgressModel::View& view = _model.state();
    // A closed view still carries texts, but they are not drawn: the dialog is ending.
    if (!view.open) {
        finish();
        return;
    }
    _title->setText(view.title);
    _progress->setVisible(view.showsProgress);
    _progress->setValue(view.progress);
    _text->setText(view.text);
    _button->setText(view.button);
    // The card's height follows what it now holds (the bar comes and goes).
    _card->layout()->activate();
    layoutPanel();
}

QRect UpdateProgressDialog::panelRect() const
{
    return _card->geometry();
}

void UpdateProgressDialog::layoutPanel()
{
    placeCentred(*_card, kMargin, kMinWidth, kMaxWidth);
}

QCoro::Task<> showUpdateProgress(QWidget* anchor, VpnPlatformChannel& channel, TimerSource& timers,
                                 AppLocalizations l10n)
{
    QPointer<ModalOverlay> dialog = new UpdateProgressDialog(anchor, channel, timers, l10n);
    auto closed = ModalOverlay::openAndWait(dialog);
    co_await std::move(closed);
}

} // namespace orbvane
