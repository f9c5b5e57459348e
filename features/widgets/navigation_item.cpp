/*
 * Sizes and paints one navigation button: a pill-shaped indicator holding the icon, with the label
 * below it in a bar or compact rail and beside it in an extended rail. The size hints,
 * indicatorRect() and labelRect() work from the same constants and labelLineHeight(), so a change
 * to one has to be carried through the others. paintEvent() draws into those rectangles, with
 * colours and label weight following the flag that setSelected() writes. The theme is looked up at
 * each use, so sizes follow its current fonts.
 */
#include "features/widgets/navigation_item.h"

#include "features/widgets/focus_ring.h"
#include "features/widgets/icon_painter.h"
#include "features/widgets/kit_accessibility.h"
#include "theme/theme_scope.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLayout>
#include <QtMath>

namespace orbvane {
namespace {

constexpr int indicatorWidth = 56;
constexpr int indicatorHeight = 32;
constexpr int barIconSize = 22;
constexpr int railIconSize = 24;
// A bar item is 64 high: its icon box, the gap and a label box of at least
// 24, with what is left split above and below.
constexpr int barItemHeight = 64;
// With the indicator and the gap this makes 32 + 4 + 24 = 60, which leaves 2 pixels above and 2
// below in a 64-high item.
constexpr int barLabelBox = 24;
constexpr int railTopPadding = 6;
constexpr int labelGap = 4;
constexpr int bottomPadding = 8;
constexpr int labelLines = 2;
// Lines of a label are this many font heights apart.
constexpr double labelLineSpacing = 1.15;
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
    KitAccessibility::install();
    // Read from the member, because the parameter has been moved from by now.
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
    // These flags name the states that changed, not their new values. The size hint stays valid
    // without updateGeometry(): selection alters only the font's weight, while line heights come
    // from its pixel size and the rail's width is measured in the bold weight.
    QAccessible::State changed;
    changed.checked = true;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

void NavigationItem::setLayoutKind(Layout layout)
{
    if (_layout == layout) {
        return;
    }
    _layout = layout;
    // The parent layout must ask for the size hint again. The repaint is requested separately,
    // since the item may end up with the same size.
    updateGeometry();
    update();
}

QFont NavigationItem::labelFont() const
{
    const TextRole role = _layout == Layout::ExtendedRail ? TextRole::LabelLarge : TextRole::LabelMedium;
    QFont font = ThemeScope::of(this).font(role);
    font.setWeight(_selected ? QFont::DemiBold : QFont::Normal);
    return font;
}

int NavigationItem::labelLineHeight() const
{
    // QFontInfo gives a pixel size for a font set in points too, where QFont::pixelSize() is -1. A
    // 12-pixel font gives 13.8, rounded up to 14.
    return qCeil(labelLineSpacing * QFontInfo(labelFont()).pixelSize());
}

// Two lines of a label, the second one closed with an ellipsis where the
// rest does not fit; a single word wider than the box is cut the same way.
QStringList NavigationItem::labelLinesFor(const QString& text, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The line holds no text until its width is set, so this must come before textLength() and
        // before the next createLine().
        line.setLineWidth(width);
        const bool last = lines.size() == labelLines - 1;
        // The last line takes all the remaining text rather than the part that wrapped onto it;
        // otherwise elidedText() would not see the overflow and the rest would vanish without an
        // ellipsis.
        const QString piece = last ? text.mid(line.textStart()) : text.mid(line.textStart(), line.textLength());
        lines.append(metrics.elidedText(piece.trimmed(), Qt::ElideRight, width));
        if (last) {
            break;
        }
    }
    layout.endLayout();
    return lines;
}

// The rail is wide enough for the longest word of the label, in the
// selected (bolder) weight so that selecting an item never widens it: a
// desktop with larger text gets a wider rail, not cut words. The rail's
// column stretches every item to the widest.
int NavigationItem::railItemWidth() const
{
    QFont bold = labelFont();
    bold.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(bold);
    int widest = 0;
    for (const QString& word : _destination.label.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    // The difference of the two constants is the 4 pixels that labelRect() takes off again. A
    // longest word of 90 gives 95, and its label box is then 91, one pixel to spare; a word of 60
    // gives 65 and stays at the minimum of 80.
    return std::max(railWidth, widest + 1 + (railWidth - railLabelWidth));
}

QSize NavigationItem::sizeHint() const
{
    const int twoLines = labelLines * labelLineHeight();
    switch (_layout) {
    case Layout::Bar:
        // The fixed height holds until the text outgrows it: a 12-pixel font needs 32 + 4 + 28 =
        // 64, a 16-pixel one 32 + 4 + 38 = 74.
        return {indicatorWidth + 8, std::max(barItemHeight, indicatorHeight + labelGap + twoLines)};
    case Layout::Rail:
        return {railItemWidth(), railTopPadding + indicatorHeight + labelGap + twoLines + bottomPadding};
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
    case Layout::Bar: {
        // The label's share must match the height labelRect() returns, or icon and label would be
        // off centre as a block. An item too short for the block starts it at the top edge and
        // lets the label run over the bottom.
        const int content = indicatorHeight + labelGap + std::max(barLabelBox, labelLines * labelLineHeight());
        return {(width() - indicatorWidth) / 2, std::max(0, (height() - content) / 2), indicatorWidth, indicatorHeight};
    }
    case Layout::Rail:
        return {(width() - indicatorWidth) / 2, railTopPadding, indicatorWidth, indicatorHeight};
    case Layout::ExtendedRail: {
        // Laid out as for left-to-right, then mirrored: in a 240-wide item the pill starts at 12,
        // or at 240 - 12 - 56 = 172 in a right-to-left layout.
        const QRect logical(extendedSidePadding, (height() - indicatorHeight) / 2, indicatorWidth, indicatorHeight);
        return QStyle::visualRect(layoutDirection(), rect(), logical);
    }
    }
    return {};
}

QRect NavigationItem::labelRect() const
{
    const QRect indicator = indicatorRect();
    const int twoLines = labelLines * labelLineHeight();
    switch (_layout) {
    case Layout::Bar:
        // QRect::bottom() is the last row inside the rectangle, hence the + 1 before the gap.
        return {2, indicator.bottom() + 1 + labelGap, width() - 4, std::max(barLabelBox, twoLines)};
    case Layout::Rail: {
        const int box = std::max(railLabelWidth, width() - (railWidth - railLabelWidth));
        return {(width() - box) / 2, indicator.bottom() + 1 + labelGap, box, twoLines};
    }
    case Layout::ExtendedRail: {
        // The label starts at 12 + 56 + 12 = 80, which leaves 148 of a 240-wide item after the far
        // padding.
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
        const double ringRadius = indicatorHeight / 2.0 + FocusRing::ringWidth;
        FocusRing::paint(painter, QRectF(indicator).adjusted(-2, -2, 2, 2), ringRadius, theme);
    }

    const int iconSize = _layout == Layout::Bar ? barIconSize : railIconSize;
    // QRect::center() rounds down for even sizes, and the + 1 makes up for it. In a 56 by 32 pill
    // the centre is at (27, 15), so a 24-pixel icon starts at (16, 4), with equal space on
    // opposite sides.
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
        const int lineHeight = labelLineHeight();
        int top = label.top();
        // Lines are broken with the painter's own font, so the selected weight is measured as it
        // is drawn.
        for (const QString& line : labelLinesFor(_destination.label, painter.font(), label.width())) {
            painter.drawText(QRect(label.left(), top, label.width(), lineHeight),
                             Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, line);
            top += lineHeight;
        }
    }
}

// Return and Enter click at once, while Space goes to the base class, which clicks on release.
// Arrows must not reach the base class, as QAbstractButton has its own handling that moves focus
// between buttons.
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

// The whole item takes the click, label and margins included, although only the pill shows hover
// and press.
bool NavigationItem::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

} // namespace orbvane
