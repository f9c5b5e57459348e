/*
 * Draws the picture from two paths measured as fractions of one inset box, so the shapes keep
 * their places relative to each other, and looks the colours up at each paint instead of storing
 * them.
 */
#include "features/data_notice/notice_illustration.h"

#include "theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>

namespace orbvane {

NoticeIllustration::NoticeIllustration(QWidget* parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
}

void NoticeIllustration::paintEvent(QPaintEvent*)
{
    const ColorScheme& colors = ThemeScope::of(this).colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The margin leaves room for the outline, as half of its 4-pixel pen falls outside the path: a
    // 120 by 132 widget gives a box of 104 by 124.
    const QRectF box = QRectF(rect()).adjusted(8, 4, -8, -4);
    QPainterPath shield;
    shield.moveTo(box.center().x(), box.top());
    shield.lineTo(box.right(), box.top() + box.height() * 0.18);
    shield.cubicTo(box.right(), box.top() + box.height() * 0.62, box.center().x() + box.width() * 0.2,
                   box.bottom() - box.height() * 0.08, box.center().x(), box.bottom());
    shield.cubicTo(box.center().x() - box.width() * 0.2, box.bottom() - box.height() * 0.08, box.left(),
                   box.top() + box.height() * 0.62, box.left(), box.top() + box.height() * 0.18);
    shield.closeSubpath();
    painter.setPen(QPen(colors.primary, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(colors.primaryContainer);
    painter.drawPath(shield);

    QPainterPath tick;
    tick.moveTo(box.left() + box.width() * 0.3, box.top() + box.height() * 0.5);
    tick.lineTo(box.left() + box.width() * 0.45, box.top() + box.height() * 0.64);
    tick.lineTo(box.left() + box.width() * 0.72, box.top() + box.height() * 0.36);
    painter.setPen(QPen(colors.primary, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The painter still holds the shield's fill, and drawPath() would fill the open tick as if its
    // ends were joined.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}

} // namespace orbvane
