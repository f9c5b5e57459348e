/*
 * Works out tile sizes and part positions with plain integer arithmetic, without fonts or widgets.
 * widthFor() adds up the fixed parts and textWidth() subtracts that sum from a tile's width, so
 * the two stay inverse. heightFor() and compute() each add up the title, gap and subtitle, and
 * have to change together.
 */
#include "features/widgets/list_tile_geometry.h"

#include <QStyle>

#include <algorithm>

namespace orbvane {

int ListTileGeometry::minimumHeight(bool hasSubtitle)
{
    return hasSubtitle ? kTwoLineHeight : kOneLineHeight;
}

// Includes the gap to the text, so a tile with nothing leading starts its text right at the side
// padding.
int ListTileGeometry::leadingExtent(ListTileLeading leading)
{
    switch (leading) {
    case ListTileLeading::Icon:
        return kIconSize + kGap;
    case ListTileLeading::Thumbnail:
        return kThumbnailSize + kGap;
    case ListTileLeading::None:
        break;
    }
    return 0;
}

// A title of 24 and a subtitle of 20 need 24 + 2 + 20 + 16 = 62, so the minimum of 72 wins; a
// title wrapped to 48 needs 86.
int ListTileGeometry::heightFor(const ListTileParts& parts)
{
    int text = parts.titleHeight;
    if (parts.hasSubtitle)
        text += kTextGap + parts.subtitleHeight;
    const int content = std::max(text, parts.trailing.height());
    return std::max(minimumHeight(parts.hasSubtitle), content + 2 * kVerticalPadding);
}

int ListTileGeometry::textWidth(int tileWidth, const ListTileParts& parts)
{
    // A tile narrower than its fixed parts gets 0, not a negative width.
    return std::max(0, tileWidth - widthFor(0, parts));
}

int ListTileGeometry::widthFor(int textWidth, const ListTileParts& parts)
{
    const int trailing = parts.trailing.isEmpty() ? 0 : kGap + parts.trailing.width();
    return 2 * kSidePadding + leadingExtent(parts.leading) + textWidth + trailing;
}

ListTileGeometry ListTileGeometry::compute(const QRect& tile, const ListTileParts& parts, Qt::LayoutDirection direction)
{
    // Laid out left to right in the tile's own frame, then mirrored.
    const int left = tile.left() + kSidePadding;
    const int centreY = tile.top() + tile.height() / 2;
    QRect leading;
    if (parts.leading != ListTileLeading::None) {
        const int side = parts.leading == ListTileLeading::Icon ? kIconSize : kThumbnailSize;
        leading = QRect(left, tile.top() + (tile.height() - side) / 2, side, side);
    }
    QRect trailing;
    if (!parts.trailing.isEmpty()) {
        const QSize size = parts.trailing;
        // QRect::right() is the last pixel inside, hence the + 1: in a tile 320 wide from 0, a
        // control 40 wide starts at 320 - 16 - 40 = 264.
        trailing = QRect(tile.right() + 1 - kSidePadding - size.width(),
                         tile.top() + (tile.height() - size.height()) / 2, size.width(), size.height());
    }
    const int textLeft = left + leadingExtent(parts.leading);
    const int width = textWidth(tile.width(), parts);
    const int block = parts.titleHeight + (parts.hasSubtitle ? kTextGap + parts.subtitleHeight : 0);
    // Title and subtitle are centred as one block: 46 high in a 72-high tile starts at 36 - 23 =
    // 13.
    const int top = centreY - block / 2;
    const QRect title(textLeft, top, width, parts.titleHeight);
    QRect subtitle;
    if (parts.hasSubtitle)
        subtitle = QRect(textLeft, title.bottom() + 1 + kTextGap, width, parts.subtitleHeight);
    // An absent part stays a default QRect instead of being moved. Right to left, an icon at 16 in
    // a tile 320 wide goes to 280.
    const auto mirrored = [&](const QRect& rect) {
        return rect.isNull() ? rect : QStyle::visualRect(direction, tile, rect);
    };
    return ListTileGeometry{tile, mirrored(leading), mirrored(title), mirrored(subtitle), mirrored(trailing)};
}

QRect ListTileGeometry::sectionHeaderLabel(const QRect& tile)
{
    // The same inset on both sides, so it needs no mirroring.
    return tile.adjusted(kSidePadding, 0, -kSidePadding, 0);
}

} // namespace orbvane
