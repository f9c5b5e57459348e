#include "features/widgets/app_card.h"

#include "theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>

namespace orbvane {

AppCard::AppCard(QWidget* parent) : QFrame(parent)
{
    setContentsMargins(16, 16, 16, 16);
}

void AppCard::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = ThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr double radius = AppTheme::cardRadius;
    // A one-pixel shade under the card stands for the raised card's
    // shadow without blurring the background's lines.
    QPainterPath shade;
    shade.addRoundedRect(QRectF(rect()).adjusted(0, 1, 0, 0), radius, radius);
    QColor shadow = theme.colors().shadow;
    shadow.setAlphaF(theme.isDark() ? 0.5F : 0.12F);
    painter.fillPath(shade, shadow);
    QPainterPath body;
    body.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -1), radius, radius);
    painter.fillPath(body, theme.colors().surfaceContainerLow);
}

} // namespace orbvane
