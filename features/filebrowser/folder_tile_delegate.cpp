/*
 * Draws one grid tile: a rounded card with a picture or an icon, its corner marks, and the name
 * below. geometryOf splits the cell into these parts, and the paint methods work from that one
 * result. paint goes from back to front: the card, the selection border, the corner marks, then
 * the name. The tile width set from outside drives both the size hint and the geometry, so the two
 * agree only when the view has been laid out since the last change.
 */
#include "features/filebrowser/folder_tile_delegate.h"

#include "features/widgets/app_icons.h"
#include "features/widgets/browser_item_roles.h"
#include "features/widgets/file_name_text.h"
#include "features/widgets/list_tile_painter.h"
#include "features/widgets/row_list_model.h"
#include "features/widgets/thumbnail_source.h"
#include "theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace orbvane {
namespace {

constexpr int kCardRadius = 12;
constexpr int kNameGap = 4;
constexpr int kNameLines = 2;
constexpr int kTileIconSize = 44;
constexpr int kBrokenImageIconSize = 40;
constexpr int kPlayMarkSize = 40;
constexpr int kSelectedBorder = 3;
constexpr int kCornerSize = 28;
constexpr int kCornerInset = 4;
constexpr int kCornerIconSize = 18;
constexpr int kBadgeSize = 22;
constexpr int kBadgeIconSize = 14;

// White in either theme: the lighter of the two ends of the scheme.
QColor lightMark(const ColorScheme& colors)
{
    // In a light scheme the lowest surface is the lighter colour, in a dark one the text colour
    // is, so comparing them needs no theme flag.
    return colors.onSurface.lightness() > colors.surfaceContainerLowest.lightness() ? colors.onSurface
                                                                                    : colors.surfaceContainerLowest;
}

QFont nameFont(const AppTheme& theme)
{
    // Shared by geometryOf, which reserves the height, and paint, which draws the lines; with
    // different fonts the text would no longer fit its space.
    return theme.font(TextRole::LabelSmall);
}

BrowserItemMark tileMark(const QModelIndex& index)
{
    return static_cast<BrowserItemMark>(index.data(BrowserMarkRole).toInt());
}

} // namespace

FolderTileDelegate::FolderTileDelegate(QObject* parent)
    : QStyledItemDelegate(parent), _thumbnails(new ThumbnailSource(this))
{
}

void FolderTileDelegate::setThumbnailCache(ThumbnailCache* cache)
{
    _thumbnails->setCache(cache);
}

void FolderTileDelegate::setTileWidth(int tileWidth)
{
    // At least 1, so a view without any width yet does not lead to an empty or negative tile. The
    // width is only stored: no size hint change is signalled here.
    _tileWidth = std::max(1, tileWidth);
}

QSize FolderTileDelegate::tileSize() const
{
    // kAspect is width over height, so dividing by it gives the height.
    return {_tileWidth, static_cast<int>(std::lround(_tileWidth / kAspect))};
}

QSize FolderTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The gap belongs to the cell, not the tile. geometryOf centres the tile across the cell and
    // puts half the gap above it, which leaves a full gap between neighbours.
    return tileSize() + QSize(kGap, kGap);
}

FolderTileDelegate::TileGeometry FolderTileDelegate::geometryOf(const QRect& cell, Qt::LayoutDirection direction,
                                                                const AppTheme& theme) const
{
    const QSize size = tileSize();
    const QRect tile(cell.left() + (cell.width() - size.width()) / 2, cell.top() + kGap / 2, size.width(),
                     size.height());
    // Two lines are reserved even for a short name, so the cards of equally wide tiles have the
    // same height. With a tile 150 high and lines of 15, the name takes 30, the card 150 - 30 - 4
    // = 116, and the name starts 120 below the top.
    const int nameHeight = kNameLines * QFontMetrics(nameFont(theme)).height();
    const QRect card(tile.left(), tile.top(), tile.width(), std::max(1, tile.height() - nameHeight - kNameGap));
    const QRect name(tile.left(), card.bottom() + 1 + kNameGap, tile.width(), nameHeight);
    // The corners in left-to-right terms, mirrored within the card.
    const QRect corner(card.right() + 1 - kCornerInset - kCornerSize, card.top() + kCornerInset, kCornerSize,
                       kCornerSize);
    const QRect badge(card.left() + kCornerInset + 2, card.bottom() + 1 - kCornerInset - 2 - kBadgeSize, kBadgeSize,
                      kBadgeSize);
    // Only the corner and the badge need mirroring, since the other parts span the tile's width.
    // In right-to-left layouts the corner moves to the top left and the badge to the bottom right.
    return {tile, card, name, QStyle::visualRect(direction, card, corner), QStyle::visualRect(direction, card, badge)};
}

void FolderTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppTheme& theme = ThemeScope::of(option.widget);
    const ColorScheme& colors = theme.colors();
    const TileGeometry geometry = geometryOf(option.rect, option.direction, theme);
    painter->save();
    painter->setLayoutDirection(option.direction);
    painter->setRenderHint(QPainter::Antialiasing);
    paintCard(*painter, option, index, geometry.card, theme);
    if (tileMark(index) == BrowserItemMark::selected) {
        painter->setPen(QPen(colors.primary, kSelectedBorder));
        painter->setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the path moves in by half the border: 1.5 for a width
        // of 3. The radius shrinks to 10.5 with it, and the border's outer edge follows the card's
        // own curve of 12.
        const qreal half = kSelectedBorder / 2.0;
        painter->drawRoundedRect(QRectF(geometry.card).adjusted(half, half, -half, -half), kCardRadius - half,
                                 kCardRadius - half);
    }
    paintCorners(*painter, index, geometry, theme);

    const QFont font = nameFont(theme);
    painter->setFont(font);
    painter->setPen(colors.onSurface);
    const QStringList lines =
        FileNameText::wrapped(index.data(TitleRole).toString(), font, geometry.name.width(), kNameLines);
    const int lineHeight = QFontMetrics(font).height();
    for (int i = 0; i < lines.size(); ++i) {
        const QRect line(geometry.name.left(), geometry.name.top() + i * lineHeight, geometry.name.width(), lineHeight);
        // The text is already wrapped, so each line is drawn alone and TextSingleLine keeps
        // drawText from breaking it again.
        painter->drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, lines.at(i));
    }
    painter->restore();
}

void FolderTileDelegate::paintCard(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                   const QRect& card, const AppTheme& theme) const
{
    const ColorScheme& colors = theme.colors();
    painter.save();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), kCardRadius, kCardRadius);
    painter.fillPath(shape, colors.surfaceContainerHigh);
    // Intersecting keeps the clip already set on the painter. The clip rounds off the picture and
    // the state tint, and the restore at the end lifts it before the border and the corner marks
    // are drawn.
    painter.setClipPath(shape, Qt::IntersectClip);
    const bool picture = !index.data(ThumbnailPathRole).toString().isEmpty();
    const QVariant icon = index.data(LeadingIconRole);
    const QColor iconColor = index.data(BrowserAccentRole).toBool() ? colors.primary : colors.onSurfaceVariant;
    QImage image;
    if (picture) {
        // The longer side is asked for, so that a square picture of that size covers the whole
        // card.
        const int side = std::max(card.width(), card.height());
        image = _thumbnails->thumbnailFor(index, side, option);
    }
    if (!image.isNull()) {
        // The square thumbnail cropped to the card's shape.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The largest area with the card's proportions that fits in the image, taken from its
        // middle: a card of 100 by 80 and an image of 200 by 200 give 200 by 160, starting at 0,
        // 20.
        const QSizeF source = QSizeF(card.size()).scaled(image.size(), Qt::KeepAspectRatio);
        const QRectF from(QPointF((image.width() - source.width()) / 2, (image.height() - source.height()) / 2),
                          source);
        painter.drawImage(QRectF(card), image, from);
        if (index.data(BrowserVideoRole).toBool()) {
            QRect play(0, 0, kPlayMarkSize, kPlayMarkSize);
            play.moveCenter(card.center());
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(colors.scrim, 0.35));
            painter.drawEllipse(play);
            ListTilePainter::paintIcon(painter, QVariant::fromValue(AppIcons::Name::Play), play, lightMark(colors));
        }
    } else {
        // Reached for entries without a picture and for pictures with no image to draw; the latter
        // get the smaller icon unless they are videos.
        const int side = picture && !index.data(BrowserVideoRole).toBool() ? kBrokenImageIconSize : kTileIconSize;
        QRect glyph(0, 0, side, side);
        glyph.moveCenter(card.center());
        ListTilePainter::paintIcon(painter, icon, glyph, iconColor);
    }
    // Drawn last so that the tint also covers a picture. Focus comes before hover, and the two
    // tints are not added up.
    if (option.state.testFlag(QStyle::State_HasFocus))
        painter.fillPath(shape, withAlpha(colors.onSurface, 0.10));
    else if (option.state.testFlag(QStyle::State_MouseOver))
        painter.fillPath(shape, withAlpha(colors.onSurface, 0.08));
    painter.restore();
}

void FolderTileDelegate::paintCorners(QPainter& painter, const QModelIndex& index, const TileGeometry& geometry,
                                      const AppTheme& theme) const
{
    const ColorScheme& colors = theme.colors();
    painter.save();
    // On a selected tile the painter still holds the border's pen, 3 wide, which would outline the
    // discs below.
    painter.setPen(Qt::NoPen);
    QRect glyph(0, 0, kCornerIconSize, kCornerIconSize);
    glyph.moveCenter(geometry.corner.center());
    switch (tileMark(index)) {
    case BrowserItemMark::selected:
        painter.setBrush(lightMark(colors));
        // Three less on each side makes the disc 28 - 6 = 22 wide, so it stays within the box of
        // the icon drawn over it.
        painter.drawEllipse(geometry.corner.adjusted(3, 3, -3, -3));
        ListTilePainter::paintIcon(painter, QVariant::fromValue(AppIcons::Name::CheckCircle), geometry.corner,
                                   colors.primary);
        break;
    case BrowserItemMark::unselected:
        painter.setBrush(withAlpha(colors.scrim, 0.25));
        painter.drawEllipse(geometry.corner.adjusted(3, 3, -3, -3));
        ListTilePainter::paintIcon(painter, QVariant::fromValue(AppIcons::Name::RadioUnchecked), geometry.corner,
                                   lightMark(colors));
        break;
    case BrowserItemMark::none:
        painter.setBrush(withAlpha(colors.surface, 0.6));
        painter.drawEllipse(geometry.corner);
        ListTilePainter::paintIcon(painter, QVariant::fromValue(AppIcons::Name::MoreVert), glyph, colors.onSurface);
        // The badge belongs to this case alone, so a shared folder shows none in selection mode,
        // just as its row then has no link button.
        if (index.data(BrowserSharedRole).toBool()) {
            painter.setBrush(colors.primaryContainer);
            painter.drawEllipse(geometry.badge);
            QRect link(0, 0, kBadgeIconSize, kBadgeIconSize);
            link.moveCenter(geometry.badge.center());
            ListTilePainter::paintIcon(painter, QVariant::fromValue(AppIcons::Name::Link), link,
                                       colors.onPrimaryContainer);
        }
        break;
    }
    painter.restore();
}

} // namespace orbvane
