#pragma once

#include <QProxyStyle>

namespace orbvane {

// The measures of the kit's menus, for QMenu to lay its items out with:
// rows 48 high with room for a 24-pixel icon, 8 above and below the list,
// no frame. AppMenu paints the items itself in those rows.
class MenuItemStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr int rowHeight = 48;
    static constexpr int separatorHeight = 9;
    static constexpr int iconSize = 24;
    static constexpr int padding = 12;
    static constexpr int listPadding = 8;
    static constexpr int minWidth = 112;

    MenuItemStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
};

} // namespace orbvane
