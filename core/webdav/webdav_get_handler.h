#pragma once

#include "core/webdav/dav_request.h"

#include <QCoroTask>

#include <memory>

namespace orbvane {

class ConfinedFile;
class FsE2eCrypto;
class WebDavHandler;

// GET and HEAD: the sync index, folders as JSON, ZIP or the browser page,
// files plain with ranges, encrypted, as thumbnails or remuxed.
class WebDavGetHandler {
public:
    explicit WebDavGetHandler(WebDavHandler& owner) : _owner(owner) {}

    QCoro::Task<void> handle(DavRequest& dav);

private:
    QCoro::Task<void> syncIndex(DavRequest& dav);
    QCoro::Task<void> jsonListing(DavRequest& dav);
    QCoro::Task<void> zip(DavRequest& dav);
    QCoro::Task<void> browserPage(DavRequest& dav);
    // A file is opened (and checked) once; every answer reads that.
    using File = std::shared_ptr<const ConfinedFile>;
    QCoro::Task<bool> thumbnail(DavRequest& dav, File file, int size);
    QCoro::Task<void> remux(DavRequest& dav, QString ffmpeg, File file);
    QCoro::Task<void> plainFile(DavRequest& dav, File file);
    QCoro::Task<void> encryptedFile(DavRequest& dav, const FsE2eCrypto& cipher, File file);
    QCoro::Task<void> wholeFileNoRanges(DavRequest& dav, File file);

    WebDavHandler& _owner;
};

} // namespace orbvane
