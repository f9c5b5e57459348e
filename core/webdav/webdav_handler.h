#pragma once

#include "core/files/fs_e2e_crypto.h"
#include "core/util/clock.h"
#include "core/util/qt_timer_source.h"
#include "core/util/route_table.h"
#include "core/webdav/dav_request.h"
#include "core/webdav/login_throttle.h"
#include "core/webdav/webdav_server_config.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace orbvane {

class Executors;
class FileHashCache;
class HttpHeaders;
class HttpRequest;
class HttpResponse;
class WebDavGetHandler;

// The request pipeline of the WebDAV server (slot identity, authentication,
// read-only mode, dispatch) and every method except the GET family.
class WebDavHandler {
public:
    // The executors and the hash cache are the app's own, and outlive every
    // request.
    WebDavHandler(std::shared_ptr<WebDavServerConfig> config, Executors& executors, FileHashCache& hashCache);
    ~WebDavHandler();

    QCoro::Task<void> handle(HttpRequest& request, HttpResponse& response);

    // The end-to-end cipher, derived from the password on first use; none
    // without a password.
    const std::optional<FsE2eCrypto>& cipher();
    const WebDavServerConfig& config() const { return *_config; }
    Executors& executors() const { return _executors; }

private:
    using Method = QCoro::Task<void> (WebDavHandler::*)(DavRequest&);
    // Every method the server knows, in the order "Allow" lists them.
    static const RouteTable<QByteArray, Method>& methods();

    bool authorized(const HttpRequest& request) const;
    // Each "X-Orbvane-*" field at most once and free of control characters.
    static bool orbvaneFieldsWellFormed(const HttpHeaders& headers);
    // Narrows DAV's confinement to the share's own folder; false when the
    // request must not be served to a share guest at all.
    bool confineToShare(DavRequest& dav);
    LoginThrottle& loginThrottle();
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

    QCoro::Task<QString> hashFor(QString path, bool isDir, bool wanted);

    std::shared_ptr<WebDavServerConfig> _config;
    Executors& _executors;
    FileHashCache& _hashCache;
    std::unique_ptr<WebDavGetHandler> _get;
    std::optional<FsE2eCrypto> _cipher;
    bool _cipherDerived = false;
    SystemClock _systemClock;
    QtTimerSource _loopTimers;
    LoginThrottle _ownThrottle{_systemClock, _loopTimers};
};

} // namespace orbvane
