/*
 * Paints a round arrow button in layers: the backing disc, a tint for hover or press, the focus
 * ring and the chevron on top. Colours and layout direction are read at each paint, so the button
 * stores only its side. The tooltip doubles as the accessible name, and event() keeps the two in
 * step when the tooltip changes.
 */
#include "features/widgets/pager_arrow_button.h"

#include "features/widgets/app_icons.h"
#include "features/widgets/button_keys.h"
#include "features/widgets/directional_icon.h"
#include "features/widgets/focus_ring.h"
#include "features/widgets/icon_painter.h"
#include "theme/app_theme.h"
#include "theme/overlay_colors.h"
#include "theme/theme_scope.h"

#include <QEvent>
#include <QPainter>

namespace orbvane {

PagerArrowButton::PagerArrowButton(Side side, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), _side(side)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint on enter and leave; the hover tint in paintEvent depends on it.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kDiameter, kDiameter);
}

void PagerArrowButton::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = ThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(overlayControlBackground(theme));
    painter.drawEllipse(rect());
    const QColor content = overlayControlContent(theme);
    // A press outranks hover, 0.12 against 0.08, and a disabled button gets no tint.
    if (isEnabled() && (isDown() || underMouse())) {
        painter.setBrush(withAlpha(content, isDown() ? 0.12 : 0.08));
        painter.drawEllipse(rect());
    }
    // Half the width, 50 / 2 = 25, makes the ring follow the disc.
    if (hasFocus())
        FocusRing::paint(painter, rect(), width() / 2.0, theme);
    const AppIcons::Name drawn = directionalIcon(
        _side == Side::previous ? AppIcons::Name::ChevronLeft : AppIcons::Name::ChevronRight, layoutDirection());
    // The icon sits centred without further arithmetic: 8 + 34 + 8 fills the diameter of 50.
    IconPainter::paint(painter, AppIcons::icon(drawn), QRect(kPadding, kPadding, kIconSize, kIconSize), content);
}

bool PagerArrowButton::event(QEvent* event)
{
    // The tooltip says what the button does: it is also its name.
    if (event->type() == QEvent::ToolTipChange)
        setAccessibleName(toolTip());
    return QAbstractButton::event(event);
}

void PagerArrowButton::keyPressEvent(QKeyEvent* event)
{
    if (!handleButtonKey(*this, event))
        QAbstractButton::keyPressEvent(event);
}

} // namespace orbvane
