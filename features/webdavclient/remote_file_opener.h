#pragma once

#include "features/webdavclient/webdav_media_item.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

namespace orbvane {

// One file of the remote folder as the media gallery pages through it.
using RemoteGalleryItem = WebDavMediaItem;

// How the remote browser shows a file in the app's own viewers: the media
// gallery (streamed from the server with the connection's headers), the PDF
// page and the audio sheet (both over a downloaded copy). The page stack's
// pages do it in the app; tests and the devtool record what was asked.
class RemoteFileOpener {
public:
    // Deletes the item on the server and lists the folder again; answers
    // whether it went.
    using DeleteItem = std::function<QCoro::Task<bool>(RemoteGalleryItem)>;

    virtual ~RemoteFileOpener() = default;

    // Opens the gallery without waiting for it to close.
    virtual void openGallery(QList<RemoteGalleryItem> items, int start, QMap<QString, QString> headers,
                             DeleteItem onDelete) = 0;
    // Both complete when their page or sheet has closed.
    virtual QCoro::Task<void> openPdf(QString path, QString name) = 0;
    virtual QCoro::Task<void> openAudio(QString path, QString name) = 0;
};

} // namespace orbvane
