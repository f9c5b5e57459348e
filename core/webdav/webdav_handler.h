#pragma once

#include "core/fileserver/fs_e2e_crypto.h"
#include "core/util/route_table.h"
#include "core/webdav/dav_request.h"
#include "core/webdav/webdav_server_config.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace orbvane {

class HttpRequest;
class HttpResponse;
class WebDavGetHandler;
struct DavEntryStat;

// The request pipeline of the WebDAV server (slot identity, authentication,
// read-only mode, dispatch) and every method except the GET family.
class WebDavHandler {
public:
    explicit WebDavHandler(std::shared_ptr<WebDavServerConfig> config);
    ~WebDavHandler();

    QCoro::Task<void> handle(HttpRequest& request, HttpResponse& response);

    // The end-to-end cipher, derived from the password on first use; none
    // without a password.
    const std::optional<FsE2eCrypto>& cipher();
    const WebDavServerConfig& config() const { return *_config; }

private:
    using Method = QCoro::Task<void> (WebDavHandler::*)(DavRequest&);
    // Every method the server knows, in the order "Allow" lists them.
    static const RouteTable<QByteArray, Method>& methods();

    bool authorized(const HttpRequest& request) const;
    QCoro::Task<void> dispatch(DavRequest& dav);
    QCoro::Task<void> options(DavRequest& dav);
    QCoro::Task<void> get(DavRequest& dav);
    QCoro::Task<void> propfind(DavRequest& dav);
    QCoro::Task<void> proppatch(DavRequest& dav);
    QCoro::Task<void> put(DavRequest& dav);
    QCoro::Task<void> mkcol(DavRequest& dav);
    QCoro::Task<void> remove(DavRequest& dav);
    QCoro::Task<void> move(DavRequest& dav);
    QCoro::Task<void> lock(DavRequest& dav);
    QCoro::Task<void> unlock(DavRequest& dav);

    static QByteArray propfindResponse(const QString& href, const QString& displayName, const DavEntryStat& stat,
                                       const QString& hash);
    QCoro::Task<QString> hashFor(QString path, bool isDir, bool wanted);

    std::shared_ptr<WebDavServerConfig> _config;
    std::unique_ptr<WebDavGetHandler> _get;
    std::optional<FsE2eCrypto> _cipher;
    bool _cipherDerived = false;
};

} // namespace orbvane
