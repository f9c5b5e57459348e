/*
 * Turns the browser's published view into rows for the file list, one item per row in the same
 * order, so an item's position is also the model's row index. Each item is keyed by its href, the
 * same string the view's selected set holds.
 */
#include "features/webdavclient/webdav_browse_items.h"

#include "features/widgets/directional_icon.h"

namespace orbvane {
namespace {

AppIcons::Name remoteRowIcon(RemoteRowIcon icon)
{
    switch (icon) {
    case RemoteRowIcon::folder:
        return AppIcons::Name::Folder;
    case RemoteRowIcon::image:
        return AppIcons::Name::Image;
    case RemoteRowIcon::video:
        return AppIcons::Name::Video;
    case RemoteRowIcon::pdf:
        return AppIcons::Name::Pdf;
    case RemoteRowIcon::file:
        break;
    }
    return AppIcons::Name::File;
}

} // namespace

QList<BrowserItem> webDavBrowseItems(const WebDavBrowseView& view, Qt::LayoutDirection direction)
{
    QList<BrowserItem> items;
    items.reserve(view.rows.size());
    for (const WebDavBrowseRow& row : view.rows) {
        BrowserItem item;
        item.key = row.href;
        item.title = row.name;
        item.subtitle = row.subtitle;
        // A left-to-right mark on both ends keeps the number ahead of its unit, so "1.5 KB" does
        // not turn into "KB 1.5" beside right-to-left text.
        if (!item.subtitle.isEmpty() && direction == Qt::RightToLeft)
            item.subtitle = QChar(0x200E) + item.subtitle + QChar(0x200E);
        item.icon = remoteRowIcon(row.icon);
        if (row.dir)
            item.trailingIcon = directionalIcon(AppIcons::Name::ChevronRight, direction);
        items.append(std::move(item));
    }
    return items;
}

} // namespace orbvane
