/*
 * Paints a single icon in a fixed square, looking up its colour role in the current theme at each
 * paint instead of storing a colour.
 */
#include "features/widgets/themed_icon.h"

#include "theme/theme_scope.h"

#include <QPainter>

namespace orbvane {

ThemedIcon::ThemedIcon(AppIcons::Name name, int size, QColor ColorScheme::*role, QWidget* parent)
    : QWidget(parent), _name(name), _size(size), _role(role)
{
    setFixedSize(size, size);
}

void ThemedIcon::setName(AppIcons::Name name)
{
    _name = name;
    update();
}

void ThemedIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor color = ThemeScope::of(this).colors().*_role;
    // The device pixel ratio is passed along for high-density screens.
    painter.drawPixmap(0, 0, AppIcons::pixmap(_name, _size, color, devicePixelRatioF()));
}

} // namespace orbvane
