#pragma once

#include <QString>

#include <optional>

namespace orbvane {

// The HTML a local file shows: the file read as strict UTF-8 (none when it
// cannot be read or is not UTF-8), a web archive (".mht", ".mhtml")
// unpacked, a clipboard HTML header dropped.
std::optional<QString> loadLocalHtml(const QString& path);

} // namespace orbvane
