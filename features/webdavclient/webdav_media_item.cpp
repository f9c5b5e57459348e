/*
 * Turns an item's flags into a page kind by testing them in turn, so isHtml and isText together
 * give html.
 */
#include "features/webdavclient/webdav_media_item.h"

namespace orbvane {

MediaPageKind mediaPageKindOf(const WebDavMediaItem& item)
{
    if (item.isVideo)
        return MediaPageKind::video;
    if (item.isHtml)
        return MediaPageKind::html;
    if (item.isText)
        return MediaPageKind::text;
    if (item.isSvg)
        return MediaPageKind::svg;
    return MediaPageKind::image;
}

} // namespace orbvane
