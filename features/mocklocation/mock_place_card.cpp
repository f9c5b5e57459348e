#include "features/mocklocation/mock_place_card.h"

#include "theme/theme_scope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kPlaceIconSize = 24;

} // namespace

// Coordinates read "lat, lng" from the left in every language: in a
// right-to-left line the comma between the two numbers would otherwise
// put the longitude first.
QString leftToRight(const QString& text)
{
    return QChar(0x202A) + text + QChar(0x202C);
}

MockPlaceCardWidget::MockPlaceCardWidget(AppIcons::Name icon, QWidget* parent)
    : AppCard(parent), _iconName(icon), _icon(new QLabel(this)), _title(new QLabel(this)), _subtitle(new QLabel(this)),
      _row(new QHBoxLayout(this))
{
    const AppTheme& theme = ThemeScope::of(parent);
    _row->setSpacing(12);
    _icon->setFixedSize(kPlaceIconSize, kPlaceIconSize);
    _row->addWidget(_icon, 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _title->setFont(theme.font(TextRole::TitleMedium));
    _subtitle->setTextFormat(Qt::PlainText);
    _subtitle->setFont(theme.font(TextRole::BodyMedium));
    text->addWidget(_title);
    text->addWidget(_subtitle);
    _row->addLayout(text, 1);
    paintIcon();
}

void MockPlaceCardWidget::setPlace(const QString& title, const QString& subtitle)
{
    _title->setText(title);
    _subtitle->setText(leftToRight(subtitle));
}

void MockPlaceCardWidget::addAction(QWidget* widget)
{
    _row->addWidget(widget, 0, Qt::AlignVCenter);
}

void MockPlaceCardWidget::changeEvent(QEvent* event)
{
    AppCard::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        paintIcon();
}

// The icon takes the card's text colour.
void MockPlaceCardWidget::paintIcon()
{
    _icon->setPixmap(
        AppIcons::pixmap(_iconName, kPlaceIconSize, palette().color(QPalette::WindowText), devicePixelRatioF()));
}

} // namespace orbvane
