#pragma once

#include "features/filebrowser/html_doc_content.h"

#include <QString>

#include <optional>

namespace orbvane {

// The page a local file shows: the file read as strict UTF-8 (none when it
// cannot be read or is not UTF-8), a web archive (".mht", ".mhtml")
// unpacked with its pictures, a clipboard HTML header dropped.
std::optional<HtmlDocSource> loadLocalHtml(const QString& path);

// The page of a local file with its pictures decoded, as the viewer shows
// it. Takes time: call it off the event loop.
std::optional<HtmlDocContent> loadLocalHtmlContent(const QString& path);

} // namespace orbvane
