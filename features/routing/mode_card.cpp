/*
 * Implements a pressable card whose two texts are child labels and whose tint, border, icon and
 * focus ring are painted by hand. paintEvent() takes the look from _selected and the current
 * theme. A press only emits the button's signals and does not select the card, so the card's user
 * must call setSelected().
 */
#include "features/routing/mode_card.h"

#include "features/widgets/focus_ring.h"
#include "theme/theme_scope.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr double kModeCardRadius = 12;
constexpr int kModeCardIconSize = 28;
constexpr int kModeCardPadding = 14;
// Alpha 20 of 255 for the chosen card's tint.
constexpr double kModeCardTint = 20.0 / 255.0;

QLabel* modeCardText(const QString& text, TextRole role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ThemeScope::of(parent).font(role));
    // Mouse events pass through the label to the card, so a press on the words counts as a press
    // on the card.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

ModeCard::ModeCard(AppIcons::Name icon, const QString& title, const QString& description, QWidget* parent)
    : QAbstractButton(parent), _icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Sets the button's own text, which paintEvent() does not draw; the visible title is the label
    // added below.
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(description);
    // The choice is kept in _selected and not in the button's checked state, so a press never
    // toggles it.
    setCheckable(false);
    auto* layout = new QVBoxLayout(this);
    // The top margin leaves room for the painted icon: 14 + 28 + 8 = 50 pixels. The icon ends at
    // 42, so the title starts 8 below it. Changes to the icon's size or place must be matched
    // here.
    layout->setContentsMargins(kModeCardPadding, kModeCardPadding + kModeCardIconSize + 8, kModeCardPadding,
                               kModeCardPadding);
    layout->setSpacing(4);
    layout->addWidget(modeCardText(title, TextRole::TitleSmall, this));
    layout->addWidget(modeCardText(description, TextRole::BodySmall, this));
    layout->addStretch(1);
    FocusRing::attach(*this);
}

void ModeCard::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

void ModeCard::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter click as soon as the key goes down. Other keys, Space among them, keep the
    // base class's handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ModeCard::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = ThemeScope::of(this);
    const ColorScheme& colors = theme.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double border = _selected ? 2 : 1;
    // A pen is centred on its path, so the outline is pulled in by half its width to stay inside
    // the widget: by 1 for the 2-pixel border and by 0.5 for the 1-pixel one.
    const QRectF shape = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    if (_selected) {
        QColor tint = colors.primary;
        tint.setAlphaF(kModeCardTint);
        painter.setBrush(tint);
    } else {
        painter.setBrush(Qt::NoBrush);
    }
    painter.setPen(QPen(_selected ? colors.primary : colors.outlineVariant, border));
    painter.drawRoundedRect(shape, kModeCardRadius, kModeCardRadius);
    const QColor iconColor = _selected ? colors.primary : colors.onSurfaceVariant;
    // The icon is painted, not laid out, so it has to be mirrored by hand. In a card 200 wide it
    // starts at 14 from left to right and at 200 - 14 - 28 = 158 from right to left.
    const int x =
        layoutDirection() == Qt::RightToLeft ? width() - kModeCardPadding - kModeCardIconSize : kModeCardPadding;
    painter.drawPixmap(x, kModeCardPadding, AppIcons::pixmap(_icon, kModeCardIconSize, iconColor, devicePixelRatioF()));
    // Painted last so that the ring lies over the border and the tint.
    FocusRing::paint(painter, *this, QRectF(rect()), kModeCardRadius);
}

} // namespace orbvane
