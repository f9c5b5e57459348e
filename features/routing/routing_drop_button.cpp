/*
 * Paints a pill-shaped button with a leading icon, one line of text and a trailing arrow. The text
 * lives in QAbstractButton, and setLabel() changes it together with the accessible name.
 * sizeHint() and paintEvent() divide the width by the same constants, so they have to change
 * together.
 */
#include "features/routing/routing_drop_button.h"

#include "features/widgets/focus_ring.h"
#include "theme/theme_scope.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace orbvane {
namespace {

constexpr int kDropHeight = 40;
constexpr int kDropIconSize = 18;
constexpr int kDropPadding = 16;
constexpr int kDropGap = 8;

} // namespace

RoutingDropButton::RoutingDropButton(AppIcons::Name icon, bool russianAccent, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _russianAccent(russianAccent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FocusRing::attach(*this);
}

void RoutingDropButton::setLabel(const QString& label, const QString& purpose)
{
    setText(label);
    // With the purpose "Server" and the label "Berlin" a screen reader gets "Server: Berlin";
    // without a purpose it gets just the label.
    setAccessibleName(purpose.isEmpty() ? label : purpose + QStringLiteral(": ") + label);
    // The size hint depends on the text, so the layout is asked to measure the button again.
    updateGeometry();
    update();
}

QSize RoutingDropButton::sizeHint() const
{
    const QFontMetrics metrics(ThemeScope::of(this).font(TextRole::LabelLarge));
    // The fixed part is 32 + 2 * 26 = 84. What remains is exactly the label's width in
    // paintEvent(), so at this size the text is not cut.
    return {2 * kDropPadding + 2 * (kDropIconSize + kDropGap) + metrics.horizontalAdvance(text()), kDropHeight};
}

QSize RoutingDropButton::minimumSizeHint() const
{
    // The third share of 26 leaves a little room for text: at the minimum of 110 the label keeps
    // 26 pixels and elides.
    return {2 * kDropPadding + 3 * (kDropIconSize + kDropGap), kDropHeight};
}

void RoutingDropButton::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    const AppTheme& theme = ThemeScope::of(this);
    // Being disabled wins over the accent, and this one colour serves outline, icons and text.
    const QColor color = !isEnabled()     ? withAlpha(theme.colors().onSurface, 0.38)
                         : _russianAccent ? theme.russianAccent()
                                          : theme.colors().primary;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the centre of the 1 pixel pen in the middle of the edge pixels, so
    // the outline stays sharp and inside the widget. A height of 40 gives a shape of 39 and a
    // radius of 19.5.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = shape.height() / 2;
    if (isDown() || underMouse())
        painter.fillRect(rect(), Qt::transparent);
    painter.setPen(QPen(color, 1));
    painter.setBrush(isDown()       ? withAlpha(color, 0.12)
                     : underMouse() ? withAlpha(color, 0.08)
                                    : QColor(Qt::transparent));
    painter.drawRoundedRect(shape, radius, radius);

    const int iconTop = (height() - kDropIconSize) / 2;
    const QRect lead(kDropPadding, iconTop, kDropIconSize, kDropIconSize);
    const QRect trail(width() - kDropPadding - kDropIconSize, iconTop, kDropIconSize, kDropIconSize);
    // The label takes what is left between the icons, in left-to-right coordinates: at 200 wide it
    // runs from 42 for 116 pixels. visualRect() mirrors all three rectangles when they are drawn.
    const QRect label(lead.right() + 1 + kDropGap, 0, trail.left() - kDropGap - lead.right() - 1 - kDropGap, height());
    const qreal ratio = devicePixelRatioF();
    painter.drawPixmap(QStyle::visualRect(layoutDirection(), rect(), lead),
                       AppIcons::pixmap(_icon, kDropIconSize, color, ratio));
    painter.drawPixmap(QStyle::visualRect(layoutDirection(), rect(), trail),
                       AppIcons::pixmap(AppIcons::Name::ArrowDropDown, kDropIconSize, color, ratio));
    const QFont font = theme.font(TextRole::LabelLarge);
    painter.setFont(font);
    painter.setPen(color);
    const QString shown = QFontMetrics(font).elidedText(text(), Qt::ElideRight, label.width());
    painter.drawText(QStyle::visualRect(layoutDirection(), rect(), label),
                     int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter)), shown);
    FocusRing::paint(painter, *this, shape, radius);
}

// The colour depends on the enabled state and the positions on the layout direction, so both
// changes need a repaint.
void RoutingDropButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::LayoutDirectionChange)
        update();
}

} // namespace orbvane
