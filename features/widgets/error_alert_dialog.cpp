/*
 * Builds a modal message with an icon, a text and one button on a card in the error tone. The
 * button closes it through finish(), and the base overlay calls back into layoutPanel() and
 * panelRect() for the card's place.
 */
#include "features/widgets/error_alert_dialog.h"

#include "features/widgets/app_button.h"
#include "features/widgets/dialog_card.h"
#include "features/widgets/themed_icon.h"
#include "features/widgets/tone_label.h"

#include <QBoxLayout>

namespace orbvane {
namespace {

constexpr int kErrorAlertMinWidth = 280;
constexpr int kErrorAlertMaxWidth = 480;
constexpr int kErrorAlertMargin = 24;
constexpr int kErrorIconSize = 40;

} // namespace

ErrorAlertDialog::ErrorAlertDialog(QWidget* anchor, const QString& message, const QString& action)
    : ModalOverlay(anchor), _card(new DialogCard(QString(), this)),
      _action(new AppButton(AppButton::Kind::Text, action))
{
    setObjectName(QStringLiteral("errorAlertDialog"));
    // Announced by what it says: it has no title.
    setAccessibleName(message);
    // The card is built with an empty title, so a name taken from the title would be blank; the
    // card gets the message as well as the overlay.
    _card->setAccessibleName(message);
    _card->setTone(DialogCard::Tone::Error);
    // The colour is passed as a pointer to a ColorScheme member, which names a role and not a
    // fixed colour.
    auto* icon = new ThemedIcon(AppIcons::Name::Error, kErrorIconSize, &ColorScheme::error, _card);
    _card->contentLayout()->addWidget(icon, 0, Qt::AlignHCenter);
    auto* text = new ToneLabel(message, TextRole::BodyLarge, ToneLabel::Tone::OnErrorContainer, _card);
    text->setObjectName(QStringLiteral("dialogMessage"));
    text->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    _card->contentLayout()->addWidget(text);
    _action->setObjectName(QStringLiteral("dialogAction"));
    _action->setContentRole(&ColorScheme::onErrorContainer);
    _card->centreButtons();
    // The card puts the button between its two stretches, which keeps it in the middle.
    _card->addButton(_action);
    connect(_action, &AppButton::clicked, this, [this] { finish(true); });
    // Focus given to the overlay goes to its only button, so the keyboard can close it at once.
    setFocusProxy(_action);
}

QRect ErrorAlertDialog::panelRect() const
{
    return _card->geometry();
}

void ErrorAlertDialog::layoutPanel()
{
    // The card is kept between the two widths, with the margin left around it.
    placeCentred(*_card, kErrorAlertMargin, kErrorAlertMinWidth, kErrorAlertMaxWidth);
}

} // namespace orbvane
