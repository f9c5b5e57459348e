#pragma once

#include "features/webdavclient/webdav_browse_model.h"
#include "features/widgets/browser_item_model.h"

namespace orbvane {

// The remote folder as the kit's file list shows it in DIRECTION: icons by
// kind, sizes kept left to right in a right-to-left row, and a chevron that
// points the way the interface reads at the end of folders.
QList<BrowserItem> webDavBrowseItems(const WebDavBrowseView& view, Qt::LayoutDirection direction);

} // namespace orbvane
