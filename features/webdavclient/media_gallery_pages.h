#pragma once

#include "features/viewers/photo_fit.h"
#include "features/webdavclient/webdav_media_item.h"

#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace orbvane {

struct ScreenContext;
class RemoteImageCache;

// What one gallery page needs: the item, where to read it and how.
struct MediaPageSource {
    WebDavMediaItem item;
    QString address;
    // For our own reads of pictures, texts and pages; never a player's.
    QMap<QString, QString> headers;
    // Set when nothing may be read: the page shows this text instead.
    std::optional<QString> blocked;
    PhotoFit fit = PhotoFit::fit;
    std::function<void(bool)> pinch;
    std::function<void(PhotoFit)> fitChosen;
};

// The page of one gallery item by its kind: a video player, a web page, a
// text, a vector picture or a photo, read from the source's address.
QWidget* makeMediaPage(const ScreenContext& context, RemoteImageCache& images, const MediaPageSource& source,
                       QWidget* parent);

// A spinner centred on the page, in the colour that reads on black.
QWidget* makeMediaSpinner(QWidget* parent);

} // namespace orbvane
