#pragma once

#include <QString>

namespace orbvane {

// Which view the pager shows for a file, decided by its name in this order:
// image (SVG apart), HTML document, text, PDF, video, audio, else the text
// view that falls back to the "Open" card for binary content.
enum class ViewerPageKind { svg, photo, html, text, pdf, video, audio, autoText };

ViewerPageKind viewerPageKindOf(const QString& name);
// "svg", "photo", "html", "text", "pdf", "video", "audio" or "auto".
QString viewerPageKindWord(ViewerPageKind kind);

// The last path component, one trailing "/" ignored.
QString viewerDisplayName(const QString& path);

} // namespace orbvane
