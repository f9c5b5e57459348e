#pragma once

#include "core/webdav/dav_request.h"

#include <QCoroTask>

namespace orbvane {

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
    QCoro::Task<bool> thumbnail(DavRequest& dav, int size);
    QCoro::Task<void> remux(DavRequest& dav, QString ffmpeg);
    QCoro::Task<void> plainFile(DavRequest& dav);
    QCoro::Task<void> encryptedFile(DavRequest& dav, const FsE2eCrypto& cipher);
    QCoro::Task<void> wholeFileNoRanges(DavRequest& dav);

    WebDavHandler& _owner;
};

} // namespace orbvane
