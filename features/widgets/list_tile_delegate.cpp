/*
 * Paints and measures list rows from the model's roles, without a widget per row. rowContent()
 * reads the roles, the painter turns them into part sizes, and ListTileGeometry turns those into
 * rects. Only contentOf(), which paint() uses, also fetches the picture; sizeHint() and
 * geometryOf() do without it and still get the same layout, because the layout depends on whether
 * there is a thumbnail and not on its pixels.
 */
#include "features/widgets/list_tile_delegate.h"

#include "features/widgets/row_list_model.h"
#include "features/widgets/thumbnail_source.h"
#include "theme/theme_scope.h"

#include <QGuiApplication>
#include <QPainter>

namespace orbvane {

ListTileDelegate::ListTileDelegate(QObject* parent)
    : QStyledItemDelegate(parent), _thumbnails(new ThumbnailSource(this))
{
}

void ListTileDelegate::setThumbnailCache(ThumbnailCache* cache)
{
    _thumbnails->setCache(cache);
}

namespace {

// What the row shows, as far as its layout goes (no thumbnail lookup).
ListTileContent rowContent(const QModelIndex& index)
{
    ListTileContent content;
    content.title = index.data(TitleRole).toString();
    content.titleIsName = index.data(TitleIsNameRole).toBool();
    content.subtitle = index.data(SubtitleRole).toString();
    // Left as a QVariant because it may hold an AppIcons name or a QIcon; the painter tells them
    // apart by type.
    content.leadingIcon = index.data(LeadingIconRole);
    // A path is enough to reserve the thumbnail's slot, so the row does not shift when the picture
    // arrives.
    content.hasThumbnail = !index.data(ThumbnailPathRole).toString().isEmpty();
    content.trailingText = index.data(TrailingTextRole).toString();
    content.trailingIcon = index.data(TrailingIconRole);
    content.enabled = index.flags().testFlag(Qt::ItemIsEnabled);
    return content;
}

} // namespace

ListTileContent ListTileDelegate::contentOf(const QModelIndex& index, const QStyleOptionViewItem& option) const
{
    ListTileContent content = rowContent(index);
    if (content.hasThumbnail)
        content.thumbnail = _thumbnails->thumbnailFor(index, ListTileGeometry::kThumbnailSize, option);
    return content;
}

ListTileGeometry ListTileDelegate::geometryOf(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ListTilePainter& tiles = painterFor(option.widget);
    const ListTileParts parts = tiles.parts(rowContent(index), option.rect.width(), ListTilePainter::TextFlow::Elide);
    return ListTileGeometry::compute(option.rect, parts, option.direction);
}

void ListTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ListTilePainter& tiles = painterFor(option.widget);
    // Header rows take only a title, and leave before any thumbnail is asked for.
    if (RowListModelBase::rowKind(index) == ListRowKind::SectionHeader) {
        tiles.paintSectionHeader(*painter, option.rect, index.data(TitleRole).toString(), option.direction);
        return;
    }
    const ListTileContent content = contentOf(index, option);
    const ListTileParts parts = tiles.parts(content, option.rect.width(), ListTilePainter::TextFlow::Elide);
    const ListTileGeometry geometry = ListTileGeometry::compute(option.rect, parts, option.direction);
    ListTileState state;
    state.hovered = option.state.testFlag(QStyle::State_MouseOver);
    state.focused = option.state.testFlag(QStyle::State_HasFocus);
    state.selected = option.state.testFlag(QStyle::State_Selected);
    tiles.paint(*painter, geometry, content, state, option.direction, ListTilePainter::TextFlow::Elide);
}

// The reference holds only until a later call finds another theme or font and replaces the
// painter, so fetch it anew for each operation and do not store it.
const ListTilePainter& ListTileDelegate::painterFor(const QWidget* widget) const
{
    const AppTheme& theme = ThemeScope::of(widget);
    // The app's font follows the desktop's.
    const QFont desktopFont = QGuiApplication::font();
    // The painter takes its fonts at construction, and its caches of laid-out lines and text
    // widths rely on them staying the same. A change therefore replaces the whole painter, caches
    // included. Views with different themes sharing one delegate would rebuild it at each switch
    // between them.
    if (!_painter || !(_painter->theme() == theme) || _painterDesktopFont != desktopFont) {
        _painter = std::make_unique<ListTilePainter>(theme);
        _painterDesktopFont = desktopFont;
    }
    return *_painter;
}

QSize ListTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (RowListModelBase::rowKind(index) == ListRowKind::SectionHeader)
        return {0, ListTileGeometry::kSectionHeaderHeight};
    const ListTilePainter& tiles = painterFor(option.widget);
    // With elided text the heights are fixed line heights, so the width matters only for the cap
    // of a third on trailing text. A row with an icon and nothing trailing hints 2 * 16 + 24 + 16
    // = 72 wide.
    const ListTileParts parts = tiles.parts(rowContent(index), option.rect.width(), ListTilePainter::TextFlow::Elide);
    // As narrow as the fixed parts: the row takes the view's width, and a
    // wider hint would only bring a horizontal scroll bar.
    return {ListTileGeometry::widthFor(0, parts), ListTileGeometry::heightFor(parts)};
}

} // namespace orbvane
