#pragma once

#include <QRect>
#include <QSize>

namespace orbvane {

// What sits at the start of a tile: nothing, a 24-pixel icon or a 40-pixel
// picture (a thumbnail, or its placeholder while it loads).
enum class ListTileLeading { None, Icon, Thumbnail };

// Everything the layout of a tile depends on. The text heights come from
// the painter, which knows the fonts and whether text wraps.
struct ListTileParts {
    ListTileLeading leading = ListTileLeading::None;
    bool hasSubtitle = false;
    // The trailing control or text; empty when there is none.
    QSize trailing;
    int titleHeight = 0;
    int subtitleHeight = 0;
};

// Where each part of a list tile goes: the one layout that the ListTile
// widget and the list delegates both use, so a row painted in a list view
// is the widget pixel for pixel. Rects are laid out from the start edge
// and mirrored for right-to-left.
class ListTileGeometry {
public:
    static constexpr int kOneLineHeight = 56;
    static constexpr int kTwoLineHeight = 72;
    static constexpr int kSectionHeaderHeight = 48;
    static constexpr int kSidePadding = 16;
    static constexpr int kVerticalPadding = 8;
    static constexpr int kGap = 16;
    static constexpr int kTextGap = 2;
    static constexpr int kIconSize = 24;
    static constexpr int kThumbnailSize = 40;

    // 56 with a title alone, 72 with a subtitle.
    static int minimumHeight(bool hasSubtitle);
    // The height a tile needs: the minimum, or more when its text is taller.
    static int heightFor(const ListTileParts& parts);
    // The width left for the title and subtitle in a tile TILEWIDTH wide.
    static int textWidth(int tileWidth, const ListTileParts& parts);
    // The natural width: paddings, leading, trailing and TEXTWIDTH of text.
    static int widthFor(int textWidth, const ListTileParts& parts);
    // The layout of PARTS in TILE, in DIRECTION.
    static ListTileGeometry compute(const QRect& tile, const ListTileParts& parts, Qt::LayoutDirection direction);
    // The label of a section header row in TILE.
    static QRect sectionHeaderLabel(const QRect& tile);

    QRect tile;
    QRect leading;
    QRect title;
    QRect subtitle;
    QRect trailing;

    friend bool operator==(const ListTileGeometry&, const ListTileGeometry&) = default;

private:
    static int leadingExtent(ListTileLeading leading);
};

} // namespace orbvane
