#include "features/widgets/menu_item_style.h"

#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace orbvane {

// Over Fusion, whatever the desktop's style: only the measures below
// matter, and they stay the same everywhere.
MenuItemStyle::MenuItemStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int MenuItemStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_MenuPanelWidth:
    case PM_MenuHMargin:
    case PM_MenuDesktopFrameWidth:
    case PM_MenuTearoffHeight:
        return 0;
    case PM_MenuVMargin:
        return listPadding;
    case PM_SmallIconSize:
        return iconSize;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QSize MenuItemStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                      const QWidget* widget) const
{
    if (type != CT_MenuItem) {
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (item != nullptr && item->menuItemType == QStyleOptionMenuItem::Separator) {
        return {minWidth, separatorHeight};
    }
    // The label's width comes in `size`; every row keeps the icon's room
    // so the labels line up.
    const int width = padding + iconSize + padding + size.width() + 2 * padding;
    return {std::max(minWidth, width), rowHeight};
}

} // namespace orbvane
