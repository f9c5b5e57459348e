#pragma once

#include <QString>

namespace orbvane {

// The trash folder at the top of every shared root.
inline constexpr char16_t kTrashFolderName[] = u"Корзина";

// Paths the file layer never indexes or syncs, whatever ".stignore" says:
// the trash, hidden components (and empty ones), unfinished ".part"
// downloads, and capture folders below the top level.
bool isBuiltInIgnored(const QString& relativePath);

} // namespace orbvane
