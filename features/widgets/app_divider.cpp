/*
 * Paints a line in the theme's divider colour over the whole widget, whose size is fixed across
 * the line and can grow along it.
 */
#include "features/widgets/app_divider.h"

#include "theme/theme_scope.h"

#include <QPainter>

namespace orbvane {

AppDivider::AppDivider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), _orientation(orientation)
{
    if (orientation == Qt::Horizontal) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(AppTheme::dividerThickness);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        setFixedWidth(AppTheme::dividerThickness);
    }
}

// The 16 is just a preferred length; the expanding policy lets a layout stretch the line beyond
// it.
QSize AppDivider::sizeHint() const
{
    return _orientation == Qt::Horizontal ? QSize(16, AppTheme::dividerThickness)
                                          : QSize(AppTheme::dividerThickness, 16);
}

void AppDivider::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), ThemeScope::of(this).dividerColor());
}

} // namespace orbvane
