/*
 * Draws and drives a row of equally wide segments painted by a single widget. The geometry comes
 * from segmentRect(), which painting, hit testing and hovering share, so a tap lands on what is
 * drawn. Mouse and keyboard input both go through choose(), which checks the index, stores it and
 * emits the signal, while setSelectedIndex() stores it silently. A change of choice or hover only
 * records the new index and asks for a repaint.
 */
#include "features/widgets/segmented_selector.h"

#include "features/widgets/app_icons.h"
#include "features/widgets/focus_ring.h"
#include "features/widgets/icon_painter.h"
#include "features/widgets/kit_accessibility.h"
#include "theme/theme_scope.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace orbvane {
namespace {

constexpr int selectorHeight = 40;
constexpr int checkSize = 18;
constexpr int segmentPadding = 12;

} // namespace

SegmentedSelector::SegmentedSelector(const QStringList& labels, QWidget* parent) : QWidget(parent), _labels(labels)
{
    KitAccessibility::install();
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held, and the hover layer would
    // not follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(selectorHeight);
}

// An index outside the segments is ignored and the earlier choice stays.
void SegmentedSelector::setSelectedIndex(int index)
{
    if (index < 0 || index >= count()) {
        return;
    }
    _selected = index;
    update();
}

// Gives each segment the width of the widest label plus the check, so at this width moving the
// choice elides no label. Two labels, the wider 50 pixels, ask for 2 * (50 + 18 + 8 + 24) = 200.
QSize SegmentedSelector::sizeHint() const
{
    const QFontMetrics metrics(ThemeScope::of(this).font(TextRole::LabelLarge));
    int widest = 0;
    for (const QString& label : _labels) {
        widest = std::max(widest, metrics.horizontalAdvance(label));
    }
    return {count() * (widest + checkSize + 8 + 2 * segmentPadding), selectorHeight};
}

QRect SegmentedSelector::segmentRect(int index) const
{
    if (count() == 0) {
        return {};
    }
    // Both edges are computed from the full width, so neighbours meet without a gap and the
    // rounding is spread out: 100 pixels in three segments give edges 0, 33, 66 and 100, hence
    // widths 33, 33 and 34.
    const int left = width() * index / count();
    const int right = width() * (index + 1) / count();
    return QStyle::visualRect(layoutDirection(), rect(), QRect(left, 0, right - left, selectorHeight));
}

int SegmentedSelector::segmentAt(const QPoint& pos) const
{
    for (int i = 0; i < count(); ++i) {
        if (segmentRect(i).contains(pos)) {
            return i;
        }
    }
    return -1;
}

// Choosing the segment already chosen returns true but emits nothing. The new index is stored
// before the signal, so a slot that reads selectedIndex() gets the new choice.
bool SegmentedSelector::choose(int index)
{
    if (index < 0 || index >= count()) {
        return false;
    }
    if (index != _selected) {
        _selected = index;
        update();
        emit selectionChanged(index);
    }
    return true;
}

void SegmentedSelector::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = ThemeScope::of(this);
    const ColorScheme& colors = theme.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the one pixel wide outline falls on whole pixels and stays inside
    // the widget.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = outline.height() / 2;
    QPainterPath pill;
    pill.addRoundedRect(outline, radius, radius);
    // The fills are plain rectangles; the clip gives the end segments their round ends.
    painter.setClipPath(pill);
    for (int i = 0; i < count(); ++i) {
        const QRect segment = segmentRect(i);
        if (i == _selected) {
            painter.fillRect(segment, colors.secondaryContainer);
        }
        if (i == _hovered || (hasFocus() && i == _selected)) {
            QColor layer = colors.onSurface;
            layer.setAlphaF(0.08F);
            painter.fillRect(segment, layer);
        }
    }
    // The clip runs along the middle of the outline, so leaving it on would cut away the outer
    // half of the stroke.
    painter.setClipping(false);
    painter.setPen(QPen(colors.outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(pill);
    for (int i = 1; i < count(); ++i) {
        const QRect segment = segmentRect(i);
        // A divider stands where a segment begins, which is its right edge when mirrored.
        // QRect::right() is the last pixel inside, hence the 1 added.
        const int x = layoutDirection() == Qt::RightToLeft ? segment.right() + 1 : segment.left();
        painter.drawLine(QPointF(x, 0.5), QPointF(x, selectorHeight - 0.5));
    }
    if (hasFocus()) {
        FocusRing::paint(painter, rect(), height() / 2.0, theme);
    }

    const QFont font = theme.font(TextRole::LabelLarge);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    for (int i = 0; i < count(); ++i) {
        const QRect segment = segmentRect(i);
        const bool selected = i == _selected;
        const QColor content = selected ? colors.onSecondaryContainer : colors.onSurface;
        // Only the chosen segment gives up room for the check. In one 100 pixels wide the label
        // may take 100 - 24 - 26 = 50; the max() keeps the limit from going negative in a very
        // narrow segment.
        const int lead = selected ? checkSize + 8 : 0;
        const QString label =
            metrics.elidedText(_labels[i], Qt::ElideRight, std::max(0, segment.width() - 2 * segmentPadding - lead));
        const int contentWidth = lead + metrics.horizontalAdvance(label);
        // Check and label are centred as one block: a 40 pixel label makes it 66 wide, so in a 100
        // pixel segment it starts 17 pixels in and the text 43 pixels in.
        const int start = segment.left() + (segment.width() - contentWidth) / 2;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        if (selected) {
            const int checkX = rtl ? start + contentWidth - checkSize : start;
            IconPainter::paint(painter, AppIcons::icon(AppIcons::Name::Check),
                               QRect(checkX, (selectorHeight - checkSize) / 2, checkSize, checkSize), content);
        }
        const int textX = rtl ? start : start + lead;
        painter.setPen(content);
        painter.drawText(QRect(textX, 0, contentWidth - lead, selectorHeight), Qt::AlignCenter | Qt::TextSingleLine,
                         label);
    }
}

void SegmentedSelector::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // A release outside the segments gives -1, which choose() refuses.
        choose(segmentAt(event->position().toPoint()));
    }
}

void SegmentedSelector::mouseMoveEvent(QMouseEvent* event)
{
    const int hovered = segmentAt(event->position().toPoint());
    if (hovered != _hovered) {
        _hovered = hovered;
        update();
    }
}

void SegmentedSelector::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // No move event follows once the pointer has left, so the hover has to be cleared here.
    _hovered = -1;
    update();
}

void SegmentedSelector::keyPressEvent(QKeyEvent* event)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int step = 0;
    if (event->key() == Qt::Key_Left) {
        // Mirrored, segment 0 is at the right, so the left arrow leads to the higher index.
        step = rtl ? 1 : -1;
    } else if (event->key() == Qt::Key_Right) {
        step = rtl ? -1 : 1;
    }
    // At either end the arrow goes on to the views around (the shell moves
    // focus to the rail with it).
    if (step == 0 || !choose(_selected + step)) {
        QWidget::keyPressEvent(event);
    }
}

} // namespace orbvane
