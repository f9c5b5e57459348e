#include "features/widgets/navigation_item.h"

#include "features/widgets/icon_painter.h"
#include "theme/theme_scope.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace orbvane {
namespace {

constexpr int indicatorWidth = 56;
constexpr int indicatorHeight = 32;
constexpr int barIconSize = 22;
constexpr int railIconSize = 24;
constexpr int barTopPadding = 12;
constexpr int railTopPadding = 6;
constexpr int labelGap = 4;
constexpr int bottomPadding = 8;
// A compact rail centres each label in a box this wide.
constexpr int railLabelWidth = 76;
constexpr int railWidth = 80;
constexpr int extendedItemHeight = 56;
constexpr int extendedLabelGap = 12;
constexpr int extendedSidePadding = 12;
constexpr int extendedWidth = 240;

} // namespace

NavigationItem::NavigationItem(NavigationDestination destination, Layout layout, QWidget* parent)
    : QAbstractButton(parent), _destination(std::move(destination)), _layout(layout)
{
    setText(_destination.label);
    setIcon(_destination.icon);
    setAccessibleName(_destination.label);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(layout == Layout::Bar ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void NavigationItem::setSelected(bool selected)
{
    if (_selected == selected) {
        return;
    }
    _selected = selected;
    update();
}

void NavigationItem::setLayoutKind(Layout layout)
{
    if (_layout == layout) {
        return;
    }
    _layout = layout;
    updateGeometry();
    update();
}

QFont NavigationItem::labelFont() const
{
    const double size = _layout == Layout::Bar ? 9 : 11;
    return ThemeScope::of(this).font(size, _selected ? QFont::DemiBold : QFont::Normal);
}

QSize NavigationItem::sizeHint() const
{
    const int lineHeight = QFontMetrics(labelFont()).lineSpacing();
    switch (_layout) {
    case Layout::Bar:
        return {indicatorWidth + 8, barTopPadding + indicatorHeight + labelGap + 2 * lineHeight + bottomPadding};
    case Layout::Rail:
        return {railWidth, railTopPadding + indicatorHeight + labelGap + 2 * lineHeight + bottomPadding};
    case Layout::ExtendedRail:
        return {extendedWidth, extendedItemHeight};
    }
    return {};
}

QSize NavigationItem::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    return _layout == Layout::Bar ? QSize(indicatorWidth, hint.height()) : hint;
}

QRect NavigationItem::indicatorRect() const
{
    switch (_layout) {
    case Layout::Bar:
        return {(width() - indicatorWidth) / 2, barTopPadding, indicatorWidth, indicatorHeight};
    case Layout::Rail:
        return {(width() - indicatorWidth) / 2, railTopPadding, indicatorWidth, indicatorHeight};
    case Layout::ExtendedRail: {
        const QRect logical(extendedSidePadding, (height() - indicatorHeight) / 2, indicatorWidth, indicatorHeight);
        return QStyle::visualRect(layoutDirection(), rect(), logical);
    }
    }
    return {};
}

QRect NavigationItem::labelRect() const
{
    const QRect indicator = indicatorRect();
    const int twoLines = 2 * QFontMetrics(labelFont()).lineSpacing();
    switch (_layout) {
    case Layout::Bar:
        return {2, indicator.bottom() + 1 + labelGap, width() - 4, twoLines};
    case Layout::Rail:
        return {(width() - railLabelWidth) / 2, indicator.bottom() + 1 + labelGap, railLabelWidth, twoLines};
    case Layout::ExtendedRail: {
        const int left = extendedSidePadding + indicatorWidth + extendedLabelGap;
        const QRect logical(left, 0, std::max(0, width() - left - extendedSidePadding), height());
        return QStyle::visualRect(layoutDirection(), rect(), logical);
    }
    }
    return {};
}

void NavigationItem::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = ThemeScope::of(this);
    const ColorScheme& colors = theme.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRect indicator = indicatorRect();
    QPainterPath pill;
    pill.addRoundedRect(indicator, indicatorHeight / 2.0, indicatorHeight / 2.0);
    if (_selected) {
        painter.fillPath(pill, colors.secondaryContainer);
    }
    // The state layer: a veil of the text colour over the indicator while
    // hovered or pressed.
    if (isDown()) {
        painter.fillPath(pill, withAlpha(colors.onSurface, 0.12));
    } else if (underMouse()) {
        painter.fillPath(pill, withAlpha(colors.onSurface, 0.08));
    }
    if (hasFocus()) {
        painter.setPen(QPen(colors.secondary, 2));
        painter.drawRoundedRect(QRectF(indicator).adjusted(-2, -2, 2, 2), indicatorHeight / 2.0 + 2,
                                indicatorHeight / 2.0 + 2);
    }

    const int iconSize = _layout == Layout::Bar ? barIconSize : railIconSize;
    const QRect iconRect(indicator.center().x() - iconSize / 2 + 1, indicator.center().y() - iconSize / 2 + 1, iconSize,
                         iconSize);
    IconPainter::paint(painter, _destination.icon, iconRect,
                       _selected ? colors.onSecondaryContainer : colors.onSurfaceVariant);

    painter.setFont(labelFont());
    painter.setPen(_selected ? colors.onSurface : colors.onSurfaceVariant);
    const QRect label = labelRect();
    if (_layout == Layout::ExtendedRail) {
        const QString elided = painter.fontMetrics().elidedText(_destination.label, Qt::ElideRight, label.width());
        painter.drawText(
            label,
            static_cast<int>(QStyle::visualAlignment(layoutDirection(), Qt::AlignVCenter | Qt::AlignLeading)) |
                Qt::TextSingleLine,
            elided);
    } else {
        painter.setClipRect(label);
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, _destination.label);
    }
}

void NavigationItem::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        click();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // The bar or rail moves focus between its items; what it leaves goes
        // on to the views around it.
        event->ignore();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

bool NavigationItem::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

} // namespace orbvane
