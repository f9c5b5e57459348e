/*
 * Paints the status cloud at a fixed size, choosing the icon and its theme colour anew at each
 * paint.
 */
#include "features/home/home_status_icon.h"

#include "features/widgets/app_icons.h"
#include "theme/theme_scope.h"

#include <QPainter>

namespace orbvane {
namespace {

QColor colorOf(const AppTheme& theme, StatusColor color)
{
    switch (color) {
    case StatusColor::amber:
        return theme.amberAccent();
    case StatusColor::green:
        return theme.colors().primary;
    case StatusColor::error:
        return theme.colors().error;
    case StatusColor::outline:
        break;
    }
    return theme.colors().outline;
}

} // namespace

HomeStatusIcon::HomeStatusIcon(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kSize, kSize);
    setAccessibleName(AppIcons::description(AppIcons::Name::Cloud));
}

void HomeStatusIcon::setLook(const StatusLook& look)
{
    // The look is only stored here; update() schedules the painting, so several changes within one
    // loop turn can end in a single paint.
    _look = look;
    update();
}

void HomeStatusIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppIcons::Name name = _look.filled ? AppIcons::Name::Cloud : AppIcons::Name::CloudOutline;
    // The theme is asked while painting and no colour is kept, so a repaint is enough to pick up
    // another theme.
    painter.drawPixmap(0, 0,
                       AppIcons::pixmap(name, kSize, colorOf(ThemeScope::of(this), _look.color), devicePixelRatioF()));
}

} // namespace orbvane
