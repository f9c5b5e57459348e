/*
 * Builds the card that explains the developer setup and offers two buttons. The constructor wires
 * the buttons to the caller's actions; afterwards the owner calls fitTo() when the width changes
 * and setChecking() around a check.
 */
#include "features/mocklocation/dev_setup_card.h"

#include "features/widgets/app_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/heading_label.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace orbvane {

DevSetupCard::DevSetupCard(const AppLocalizations& texts, Actions actions, QWidget* parent) : AppCard(parent)
{
    setObjectName(QStringLiteral("mockDevSetupCard"));
    setTone(Tone::Tertiary);
    const AppTheme& theme = ThemeScope::of(parent);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    QFont titleFont = theme.font(TextRole::TitleMedium);
    titleFont.setBold(true);
    auto* title = new HeadingLabel(texts.miscDevSetupNeeded(), this);
    title->setFont(titleFont);
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(6);
    auto* instructions = new QLabel(texts.miscDevSetupInstructions(), this);
    // QLabel would otherwise guess the format and could render markup found in the text.
    instructions->setTextFormat(Qt::PlainText);
    instructions->setWordWrap(true);
    instructions->setFont(theme.font(TextRole::BodyMedium));
    column->addWidget(instructions);
    column->addSpacing(12);

    _settings =
        new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::Gear), texts.miscDevSettings(), this);
    _settings->setObjectName(QStringLiteral("mockDevSettings"));
    _settings->setAccessibleName(texts.miscDevSettings());
    // Both actions must be filled in: calling an empty std::function throws.
    connect(_settings, &AppButton::clicked, this, [open = std::move(actions.openSettings)] { open(); });
    _checkAgain =
        new AppButton(AppButton::Kind::Outlined, AppIcons::icon(AppIcons::Name::Refresh), texts.miscCheckAgain(), this);
    _checkAgain->setObjectName(QStringLiteral("mockCheckAgain"));
    _checkAgain->setAccessibleName(texts.miscCheckAgain());
    // The card has the tertiary tone, so the outlined button's content takes the colour meant to
    // be read on it.
    _checkAgain->setContentRole(&ColorScheme::onTertiaryContainer);
    connect(_checkAgain, &AppButton::clicked, this, [check = std::move(actions.checkAgain)] { check(); });
    _buttons = new QBoxLayout(QBoxLayout::LeftToRight);
    _buttons->setSpacing(8);
    _buttons->addWidget(_settings, 0, Qt::AlignLeading);
    _buttons->addWidget(_checkAgain, 0, Qt::AlignLeading);
    // Takes up the spare room, so the buttons stay together at the leading edge.
    _buttons->addStretch(1);
    column->addLayout(_buttons);
}

void DevSetupCard::fitTo(int width)
{
    // Measured from the size hints, so longer translated labels stack sooner. With margins of 16,
    // buttons of 150 and 140 and spacing 8 the row needs 16 + 150 + 8 + 140 + 16 = 330: a width of
    // 330 keeps the row, 329 stacks it.
    const QMargins margins = contentsMargins();
    const int sideBySide = margins.left() + _settings->sizeHint().width() + _buttons->spacing() +
                           _checkAgain->sizeHint().width() + margins.right();
    _buttons->setDirection(sideBySide <= width ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void DevSetupCard::setChecking(bool checking)
{
    // A disabled button sends no clicks, so it cannot start a second check during the first.
    _checkAgain->setEnabled(!checking);
    _checkAgain->setBusy(checking);
}

} // namespace orbvane
