#pragma once

#include <QString>

namespace orbvane {

// One file of the remote media gallery, made by the folder browser from the
// file's name. An item with none of the flags is a raster picture.
struct WebDavMediaItem {
    QString url; // the file's remote address
    QString name;
    bool isVideo = false;
    bool isText = false;
    bool isHtml = false; // a web page or web archive
    bool isSvg = false;

    bool isRaster() const { return !isVideo && !isText && !isHtml && !isSvg; }
    friend bool operator==(const WebDavMediaItem&, const WebDavMediaItem&) = default;
};

// The page a gallery item gets, the first that matches in this order.
enum class MediaPageKind { video, html, text, svg, image };

MediaPageKind mediaPageKindOf(const WebDavMediaItem& item);

} // namespace orbvane
