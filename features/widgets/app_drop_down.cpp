#include "features/widgets/app_drop_down.h"

#include "theme/theme_scope.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace orbvane {
namespace {

constexpr int fieldHeight = 48;
constexpr int kDropDownPadding = 16;
constexpr int arrowBox = 24;

} // namespace

AppDropDown::AppDropDown(QWidget* parent) : QComboBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFont(ThemeScope::of(this).font(TextRole::BodyLarge));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(fieldHeight);
    view()->setFont(font());
}

QSize AppDropDown::sizeHint() const
{
    int widest = 0;
    const QFontMetrics metrics(font());
    for (int i = 0; i < count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    }
    return {2 * kDropDownPadding + widest + arrowBox + 8, fieldHeight};
}

QSize AppDropDown::minimumSizeHint() const
{
    return {2 * kDropDownPadding + arrowBox + 40, fieldHeight};
}

void AppDropDown::paintEvent(QPaintEvent*)
{
    const ColorScheme& colors = ThemeScope::of(this).colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = hasFocus() ? colors.primary : colors.outline;
    QColor content = colors.onSurface;
    if (!isEnabled()) {
        border = colors.onSurface;
        border.setAlphaF(0.12F);
        content.setAlphaF(0.38F);
    }
    const double width = hasFocus() ? 2 : 1;
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    if (underMouse() && isEnabled()) {
        QColor layer = colors.onSurface;
        layer.setAlphaF(0.08F);
        QPainterPath path;
        path.addRoundedRect(box, 4, 4);
        painter.fillPath(path, layer);
    }
    painter.setPen(QPen(border, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 4, 4);

    const QRect textRect = QStyle::visualRect(
        layoutDirection(), rect(),
        QRect(kDropDownPadding, 0, this->width() - 2 * kDropDownPadding - arrowBox - 8, this->height()));
    painter.setPen(content);
    painter.setFont(font());
    painter.drawText(textRect,
                     static_cast<int>(QStyle::visualAlignment(layoutDirection(), Qt::AlignVCenter | Qt::AlignLeading)) |
                         Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(currentText(), Qt::ElideRight, textRect.width()));

    // A small filled triangle pointing down.
    const QRect arrow = QStyle::visualRect(
        layoutDirection(), rect(),
        QRect(this->width() - kDropDownPadding - arrowBox + 4, (this->height() - arrowBox) / 2, arrowBox, arrowBox));
    const QPointF c = QRectF(arrow).center();
    QPainterPath triangle;
    triangle.moveTo(c.x() - 5, c.y() - 2.5);
    triangle.lineTo(c.x() + 5, c.y() - 2.5);
    triangle.lineTo(c.x(), c.y() + 2.5);
    triangle.closeSubpath();
    painter.fillPath(triangle, isEnabled() ? colors.onSurfaceVariant : content);
}

} // namespace orbvane
