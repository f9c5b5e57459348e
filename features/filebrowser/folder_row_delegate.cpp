/*
 * Draws a file manager row on top of the kit's list tile and tells where its end controls answer a
 * press. paint takes the tile content from the base class, adjusts it to the entry's roles, lets
 * the shared painter lay it out and draw it, then adds the link button and the divider. The press
 * areas are worked out apart from the drawing, from the same icon size and gap, so a change to
 * either has to keep both in step.
 */
#include "features/filebrowser/folder_row_delegate.h"

#include "features/widgets/app_icons.h"
#include "features/widgets/browser_item_roles.h"
#include "features/widgets/row_list_model.h"
#include "theme/theme_scope.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace orbvane {
namespace {

constexpr int kRowIconGap = 16;
constexpr int kRowDividerIndent = 16;
// A press this far in from the row's end reaches the menu; the link button
// takes the stretch before it.
constexpr int kRowMenuArea = ListTileGeometry::kSidePadding + ListTileGeometry::kIconSize + kRowIconGap / 2;
// One icon with half the gap, 8, on either side, so the two press areas meet in the middle of the
// gap between the icons.
constexpr int kRowLinkArea = ListTileGeometry::kIconSize + kRowIconGap;

BrowserItemMark rowMark(const QModelIndex& index)
{
    return static_cast<BrowserItemMark>(index.data(BrowserMarkRole).toInt());
}

// ROW's stretch from START logical pixels before its end, WIDTH wide.
QRect rowEndPart(const QRect& row, int start, int width, Qt::LayoutDirection direction)
{
    // QRect::right() is the last pixel inside, hence the + 1: in a row from 0 to 399, a part 60
    // wide at start 0 covers 340 to 399, or 0 to 59 once mirrored.
    const QRect logical(row.right() + 1 - start - width, row.top(), width, row.height());
    return QStyle::visualRect(direction, row, logical);
}

} // namespace

QRect FolderRowDelegate::menuArea(const QRect& row, Qt::LayoutDirection direction)
{
    return rowEndPart(row, 0, kRowMenuArea, direction);
}

QRect FolderRowDelegate::linkArea(const QRect& row, Qt::LayoutDirection direction)
{
    // Answers for any row, shared or not; the caller has to check that the row shows a link
    // button, which paint draws only for a shared entry outside selection mode.
    return rowEndPart(row, kRowMenuArea, kRowLinkArea, direction);
}

void FolderRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (RowListModelBase::rowKind(index) == ListRowKind::SectionHeader)
        return ListTileDelegate::paint(painter, option, index);
    const ListTilePainter& tiles = painterFor(option.widget);
    const ColorScheme& colors = tiles.theme().colors();
    const BrowserItemMark mark = rowMark(index);
    ListTileContent content = contentOf(index, option);
    content.leadingAccent = index.data(BrowserAccentRole).toBool() || mark == BrowserItemMark::selected;
    // The second line keeps its place while the size is measured.
    if (content.subtitle.isEmpty() && index.data(BrowserMeasuredRole).toBool())
        content.subtitle = QStringLiteral(" ");
    const bool linkButton = mark == BrowserItemMark::none && index.data(BrowserSharedRole).toBool();
    // Kept before the content's own trailing icon is cleared, because the menu icon is drawn by
    // hand beside the link; the reserved trailing size keeps the text clear of both.
    const QVariant menuIcon = content.trailingIcon;
    QSize trailing;
    if (linkButton) {
        trailing = QSize(2 * ListTileGeometry::kIconSize + kRowIconGap, ListTileGeometry::kIconSize);
        content.trailingIcon = QVariant();
    }
    const ListTileParts parts = tiles.parts(content, option.rect.width(), ListTilePainter::TextFlow::Elide, trailing);
    const ListTileGeometry geometry = ListTileGeometry::compute(option.rect, parts, option.direction);
    ListTileState state;
    state.hovered = option.state.testFlag(QStyle::State_MouseOver);
    state.focused = option.state.testFlag(QStyle::State_HasFocus);
    if (mark == BrowserItemMark::selected)
        painter->fillRect(option.rect, colors.primaryContainer);
    tiles.paint(*painter, geometry, content, state, option.direction, ListTilePainter::TextFlow::Elide);
    if (linkButton) {
        const int side = ListTileGeometry::kIconSize;
        const QRect& end = geometry.trailing;
        const bool rtl = option.direction == Qt::RightToLeft;
        const QRect link(rtl ? end.right() + 1 - side : end.left(), end.top(), side, side);
        const QRect menu(rtl ? end.left() : end.right() + 1 - side, end.top(), side, side);
        ListTilePainter::paintIcon(*painter, QVariant::fromValue(AppIcons::Name::Link), link, colors.primary);
        ListTilePainter::paintIcon(*painter, menuIcon, menu, colors.onSurfaceVariant);
    }
    const QRect& rect = option.rect;
    const QRect line(rect.left(), rect.bottom(), rect.width(), 1);
    // Mirrored within the line, so the indent stays at the leading edge in right-to-left layouts
    // too.
    painter->fillRect(QStyle::visualRect(option.direction, line, line.adjusted(kRowDividerIndent, 0, 0, 0)),
                      tiles.theme().dividerColor());
}

QSize FolderRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = ListTileDelegate::sizeHint(option, index);
    // Leaves room for the second line from the start, so the row does not grow when the measured
    // text arrives.
    if (index.data(BrowserMeasuredRole).toBool())
        size.setHeight(std::max(size.height(), ListTileGeometry::minimumHeight(true)));
    return size;
}

} // namespace orbvane
