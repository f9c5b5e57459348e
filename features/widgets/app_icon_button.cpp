#include "features/widgets/app_icon_button.h"

#include "features/widgets/button_keys.h"
#include "features/widgets/icon_painter.h"
#include "theme/theme_scope.h"

#include <QKeyEvent>
#include <QPainter>

namespace orbvane {

AppIconButton::AppIconButton(const QIcon& icon, const QString& tooltip, QWidget* parent) : QAbstractButton(parent)
{
    setIcon(icon);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);
}

void AppIconButton::paintEvent(QPaintEvent*)
{
    const ColorScheme& colors = ThemeScope::of(this).colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor content = colors.onSurfaceVariant;
    if (!isEnabled()) {
        content = colors.onSurface;
        content.setAlphaF(0.38F);
    }
    QColor layer = colors.onSurface;
    layer.setAlphaF(isDown() ? 0.12F : 0.08F);
    if (isEnabled() && (isDown() || underMouse())) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(layer);
        painter.drawEllipse(rect());
    }
    if (hasFocus()) {
        painter.setPen(QPen(colors.secondary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    if (_mirrored && layoutDirection() == Qt::RightToLeft) {
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    IconPainter::paint(painter, icon(), QRect(8, 8, 24, 24), content);
}

void AppIconButton::keyPressEvent(QKeyEvent* event)
{
    if (!handleButtonKey(*this, event))
        QAbstractButton::keyPressEvent(event);
}

} // namespace orbvane
