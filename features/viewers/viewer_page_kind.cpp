/*
 * Sorts a file into a kind of viewer page from its name alone, and turns a kind or a path into
 * short text. The first test that matches wins, so a name that passes two tests gets the earlier
 * kind, and changing the order of the tests can change the page a file opens in.
 */
#include "features/viewers/viewer_page_kind.h"

#include "core/files/file_kinds.h"

namespace orbvane {

ViewerPageKind viewerPageKindOf(const QString& name)
{
    if (isImageName(name))
        return isSvgName(name) ? ViewerPageKind::svg : ViewerPageKind::photo;
    if (isHtmlDocName(name))
        return ViewerPageKind::html;
    if (isTextName(name))
        return ViewerPageKind::text;
    if (isPdfName(name))
        return ViewerPageKind::pdf;
    if (isVideoName(name))
        return ViewerPageKind::video;
    if (isAudioFile(name))
        return ViewerPageKind::audio;
    return ViewerPageKind::autoText;
}

QString viewerPageKindWord(ViewerPageKind kind)
{
    switch (kind) {
    case ViewerPageKind::svg:
        return QStringLiteral("svg");
    case ViewerPageKind::photo:
        return QStringLiteral("photo");
    case ViewerPageKind::html:
        return QStringLiteral("html");
    case ViewerPageKind::text:
        return QStringLiteral("text");
    case ViewerPageKind::pdf:
        return QStringLiteral("pdf");
    case ViewerPageKind::video:
        return QStringLiteral("video");
    case ViewerPageKind::audio:
        return QStringLiteral("audio");
    case ViewerPageKind::autoText:
        break;
    }
    return QStringLiteral("auto");
}

QString viewerDisplayName(const QString& path)
{
    QString trimmed = path;
    if (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole name. "a/b/" gives "b",
    // and "/" alone gives an empty name.
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace orbvane
