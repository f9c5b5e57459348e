/*
 * Spreads the navigation items along a horizontal strip filled with the theme's surface colour,
 * using the box layout handed to the base class.
 */
#include "features/widgets/app_bottom_bar.h"

#include "theme/theme_scope.h"

#include <QBoxLayout>
#include <QPainter>

namespace orbvane {

AppBottomBar::AppBottomBar(QWidget* parent) : NavigationView(NavigationItem::Layout::Bar, new QHBoxLayout, parent)
{
    setObjectName(QStringLiteral("appBottomBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AppBottomBar::placeItems(const QList<NavigationItem*>& items)
{
    for (NavigationItem* item : items) {
        // The equal stretch shares out the width: without spacing, four items in 400 pixels aim
        // for 100 each.
        boxLayout()->addWidget(item, 1);
    }
}

void AppBottomBar::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = ThemeScope::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), theme.colors().surface);
}

} // namespace orbvane
