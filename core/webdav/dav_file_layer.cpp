#include "core/webdav/dav_file_layer.h"

#include "core/fileserver/file_trash.h"
#include "core/fileserver/folder_index.h"
#include "core/fileserver/manual_delete.h"
#include "core/fileserver/service_dirs.h"
#include "core/http/http_request.h"
#include "core/http/http_response.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace orbvane {
namespace {

bool removeForGood(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path) || !(info.exists() || info.isSymLink());
}

QByteArray syncIndexBody(const WebDavServerConfig& config, const HttpRequest& request)
{
    const auto& index = *config.index;
    if (request.queryValue(QStringLiteral("ver")) == QLatin1String("1"))
        return QByteArray::fromStdString(nlohmann::ordered_json{{"version", index.version()}}.dump());
    bool ok = false;
    int wireVersion = request.queryValue(QStringLiteral("iv")).toInt(&ok);
    if (!ok)
        wireVersion = 1;
    auto wire = index.toWire(wireVersion > 1);
    if (!config.password.isEmpty())
        wire["enc"] = 1;
    return QByteArray::fromStdString(wire.dump());
}

} // namespace

bool DavFileLayer::isNestedServiceDir(const QString& relativePath)
{
    return ServiceDirs::nestedInside(relativePath);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
QCoro::Task<bool> DavFileLayer::deletePath(const WebDavServerConfig& config, QString absolutePath)
{
    // Hold both for the whole operation: the controller may swap the trash.
    const auto index = config.index;
    const auto trash = config.trash;
    const auto doomed = doomedPathsOf(absolutePath, index.get());
    if (trash) {
        if (!co_await trash->moveIn(absolutePath))
            co_return false;
    } else if (!removeForGood(absolutePath)) {
        co_return false;
    }
    co_await markDeletedInIndex(index.get(), doomed);
    co_return true;
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
QCoro::Task<bool> DavFileLayer::discard(const WebDavServerConfig& config, QString absolutePath)
{
    const auto trash = config.trash;
    if (trash)
        co_return co_await trash->moveIn(absolutePath);
    co_return removeForGood(absolutePath);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
QCoro::Task<void> DavFileLayer::serveSyncIndex(const WebDavServerConfig& config, DavRequest& dav)
{
    if (!config.index || !dav.segments.isEmpty() || !dav.http.headers.value("X-Orbvane-Base").trimmed().isEmpty()) {
        co_await dav.response.send(404);
        co_return;
    }
    dav.response.setHeader("cache-control", "no-store");
    if (!config.slotIdentity.isEmpty())
        dav.response.setHeader("X-Orbvane-Slot", config.slotIdentity.toUtf8());
    if (!config.directEndpoints.isEmpty())
        dav.response.setHeader("X-Orbvane-Direct", config.directEndpoints.join(QLatin1Char(',')).toUtf8());
    co_await dav.response.send(200, syncIndexBody(config, dav.http), "application/json; charset=utf-8");
}

} // namespace orbvane
