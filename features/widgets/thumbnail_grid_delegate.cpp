/*
 * Paints the cells of a thumbnail grid: a square picture with a one-line title below, or a section
 * header. cellSize() and geometryOf() use the same side, paddings and title font, so the size
 * reported to the view fits what paint() draws. Pictures are requested from the thumbnail source
 * during painting, and an icon fills the square while there is none. Theme and fonts are looked up
 * at each call through the view's widget.
 */
#include "features/widgets/thumbnail_grid_delegate.h"

#include "features/widgets/app_icons.h"
#include "features/widgets/list_tile_painter.h"
#include "features/widgets/row_list_model.h"
#include "features/widgets/thumbnail_source.h"
#include "theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>

namespace orbvane {
namespace {

constexpr int kThumbnailRadius = 8;

QFont titleFont(const AppTheme& theme)
{
    return theme.font(TextRole::LabelMedium);
}

} // namespace

ThumbnailGridDelegate::ThumbnailGridDelegate(QObject* parent)
    : QStyledItemDelegate(parent), _thumbnails(new ThumbnailSource(this))
{
}

void ThumbnailGridDelegate::setThumbnailCache(ThumbnailCache* cache)
{
    _thumbnails->setCache(cache);
}

// Only stores the side; later size hints and paints read it.
void ThumbnailGridDelegate::setThumbnailSize(int side)
{
    _side = side;
}

QSize ThumbnailGridDelegate::cellSize(const AppTheme& theme) const
{
    const int line = QFontMetrics(titleFont(theme)).height();
    return {_side + 2 * kPadding, kPadding + _side + kTitleGap + line + kPadding};
}

ThumbnailGridDelegate::CellGeometry ThumbnailGridDelegate::geometryOf(const QRect& cell, const AppTheme& theme) const
{
    const int line = QFontMetrics(titleFont(theme)).height();
    // Centred across the cell, so a cell wider than cellSize() splits the extra room evenly on
    // both sides.
    const QRect thumbnail(cell.left() + (cell.width() - _side) / 2, cell.top() + kPadding, _side, _side);
    // QRect::bottom() is the last row inside the picture, so 1 is added before the gap.
    const QRect title(cell.left() + kPadding, thumbnail.bottom() + 1 + kTitleGap, cell.width() - 2 * kPadding, line);
    return {cell, thumbnail, title};
}

QSize ThumbnailGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return cellSize(ThemeScope::of(option.widget));
}

void ThumbnailGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppTheme& theme = ThemeScope::of(option.widget);
    const ColorScheme& colors = theme.colors();
    const CellGeometry geometry = geometryOf(option.rect, theme);
    const QString title = index.data(TitleRole).toString();
    painter->save();
    painter->setLayoutDirection(option.direction);
    painter->setRenderHint(QPainter::Antialiasing);
    // Headers leave early and need their own restore() to balance the save() above.
    if (RowListModelBase::rowKind(index) == ListRowKind::SectionHeader) {
        ListTilePainter(theme).paintSectionHeader(*painter, option.rect, title, option.direction);
        painter->restore();
        return;
    }
    const bool enabled = index.flags().testFlag(Qt::ItemIsEnabled);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    QPainterPath cell;
    cell.addRoundedRect(QRectF(option.rect).adjusted(2, 2, -2, -2), AppTheme::cardRadius, AppTheme::cardRadius);
    // The selection is painted first and the translucent layer over it, so both show on a selected
    // cell. Focus takes precedence over hover, and a disabled cell gets neither layer.
    if (selected)
        painter->fillPath(cell, colors.secondaryContainer);
    if (enabled && option.state.testFlag(QStyle::State_HasFocus))
        painter->fillPath(cell, withAlpha(colors.onSurface, 0.10));
    else if (enabled && option.state.testFlag(QStyle::State_MouseOver))
        painter->fillPath(cell, withAlpha(colors.onSurface, 0.08));
    paintThumbnail(*painter, option, index, geometry.thumbnail, theme);
    painter->setFont(titleFont(theme));
    const QColor text = selected ? colors.onSecondaryContainer : colors.onSurface;
    painter->setPen(enabled ? text : withAlpha(colors.onSurface, 0.38));
    // Elided in the middle, so both the start and the end of a long title stay readable. The
    // metrics are those of the font just set on the painter.
    const QString shown = painter->fontMetrics().elidedText(title, Qt::ElideMiddle, geometry.title.width());
    painter->drawText(geometry.title, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
    painter->restore();
}

void ThumbnailGridDelegate::paintThumbnail(QPainter& painter, const QStyleOptionViewItem& option,
                                           const QModelIndex& index, const QRect& rect, const AppTheme& theme) const
{
    const ColorScheme& colors = theme.colors();
    // Confines the rounded clip to the picture; the title is drawn afterwards with the same
    // painter and would be cut off by it.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect), kThumbnailRadius, kThumbnailRadius);
    // Intersecting keeps any clip already set on the painter, which a plain setClipPath() would
    // replace.
    painter.setClipPath(clip, Qt::IntersectClip);
    const QImage image = _thumbnails->thumbnailFor(index, _side, option);
    if (!image.isNull()) {
        painter.drawImage(rect, image);
    } else {
        painter.fillRect(rect, colors.surfaceContainerHighest);
        // The row's own icon is preferred, with the general image icon for rows that have none.
        QVariant icon = index.data(LeadingIconRole);
        if (!ListTilePainter::hasIcon(icon))
            icon = QVariant::fromValue(AppIcons::Name::Image);
        // The glyph takes half the side, so 48 pixels in a square of 96, centred.
        QRect glyph(0, 0, _side / 2, _side / 2);
        glyph.moveCenter(rect.center());
        ListTilePainter::paintIcon(painter, icon, glyph, colors.onSurfaceVariant);
    }
    painter.restore();
}

} // namespace orbvane
