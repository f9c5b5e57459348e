#include "core/webdav/dav_file_layer.h"

#include "core/http/http_response.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orbvane {
namespace {

bool removeForGood(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path) || !(info.exists() || info.isSymLink());
}

} // namespace

QCoro::Task<std::optional<QString>> DavFileLayer::contentHash(const WebDavServerConfig&, QString)
{
    co_return std::nullopt;
}

bool DavFileLayer::isNestedServiceDir(const QString&)
{
    return false;
}

QCoro::Task<bool> DavFileLayer::deletePath(const WebDavServerConfig& config, QString absolutePath)
{
    co_return co_await discard(config, absolutePath);
}

QCoro::Task<bool> DavFileLayer::discard(const WebDavServerConfig&, QString absolutePath)
{
    co_return removeForGood(absolutePath);
}

QCoro::Task<void> DavFileLayer::serveSyncIndex(const WebDavServerConfig&, DavRequest& dav)
{
    co_await dav.response.send(404);
}

} // namespace orbvane
