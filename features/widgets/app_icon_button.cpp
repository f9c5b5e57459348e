/*
 * Paints an icon over a round hover and press layer, and keeps the accessible name equal to the
 * tooltip. The colour of the icon is chosen by state in paintEvent(), and keys are offered to the
 * kit's shared button handling before the base class sees them.
 */
#include "features/widgets/app_icon_button.h"

#include "features/widgets/button_keys.h"
#include "features/widgets/focus_ring.h"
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
    // A checked toggle (a chosen mode) shows in the accent colour.
    if (isCheckable() && isChecked())
        content = colors.primary;
    // Tested after the checked state, so a disabled toggle looks disabled even when it is on.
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
        FocusRing::paint(painter, rect(), width() / 2.0, ThemeScope::of(this));
    }
    if (_mirrored && layoutDirection() == Qt::RightToLeft) {
        // Maps x to 40 - x, so the icon's box from 8 to 32 lands on itself and only the picture
        // flips. It comes last because it affects everything painted after it.
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    IconPainter::paint(painter, icon(), QRect(8, 8, 24, 24), content);
}

bool AppIconButton::event(QEvent* event)
{
    // The tooltip says what the button does: it is also its name.
    if (event->type() == QEvent::ToolTipChange) {
        // Each tooltip change overwrites the accessible name, so a different name set earlier does
        // not survive it.
        setAccessibleName(toolTip());
    }
    return QAbstractButton::event(event);
}

void AppIconButton::keyPressEvent(QKeyEvent* event)
{
    if (!handleButtonKey(*this, event))
        QAbstractButton::keyPressEvent(event);
}

} // namespace orbvane
