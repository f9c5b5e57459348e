#pragma once

#include "features/filebrowser/folder_browser_view.h"
#include "features/widgets/browser_item_model.h"

namespace orbvane {

// The file manager's listing as the kit's file list shows it in DIRECTION:
// icons by kind (a trash can for the trash folder), folders in the primary
// colour with their item count, files with their size (kept left to right
// in a right-to-left row), the menu at the end, and pictures on tiles only.
QList<BrowserItem> folderBrowserItems(const FolderBrowserView& view, Qt::LayoutDirection direction);

} // namespace orbvane
