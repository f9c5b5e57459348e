#include "core/webdav/dav_file_layer.h"

#include "core/concurrency/executors.h"
#include "core/files/file_trash.h"
#include "core/files/folder_index.h"
#include "core/files/manual_delete.h"
#include "core/files/service_dirs.h"
#include "core/http/http_request.h"
#include "core/http/http_response.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace orbvane {
namespace {

bool removeEntryForGood(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path) || !(info.exists() || info.isSymLink());
}

// The configuration and the request are the server's and the connection's,
// which outlive the answer being built.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
QCoro::Task<QByteArray> syncIndexBody(const WebDavServerConfig& config, Executors& executors,
                                      const HttpRequest& request)
{
    const auto& index = *config.index;
    if (request.queryValue(QStringLiteral("ver")) == QLatin1String("1"))
        co_return QByteArray::fromStdString(nlohmann::ordered_json{{"version", index.version()}}.dump());
    bool ok = false;
    int wireVersion = request.queryValue(QStringLiteral("iv")).toInt(&ok);
    if (!ok)
        wireVersion = 1;
    // Copied on the loop, where the index changes; built and written out
    // on a worker, which for a large index takes long.
    QFuture<QByteArray> serialising =
        executors.runCpu([source = index.wireSource(wireVersion > 1), enc = !config.password.isEmpty()] {
            auto wire = source.toWire();
            if (enc)
                wire["enc"] = 1;
            return QByteArray::fromStdString(wire.dump());
        });
    co_return co_await serialising;
}

} // namespace

bool DavFileLayer::isNestedServiceDir(const QString& relativePath)
{
    return ServiceDirs::nestedInside(relativePath);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
QCoro::Task<bool> DavFileLayer::deletePath(const WebDavServerConfig& config, Executors& executors, QString absolutePath)
{
    // Hold both for the whole operation: the controller may swap the trash.
    // The worker only reads the index's root, and never holds the last
    // reference to it.
    const auto index = config.index;
    const auto trash = config.trash;
    struct Outcome {
        QList<DoomedPath> doomed;
        bool gone = false;
    };
    // Walking, deleting or copying a big tree takes long: not on the loop.
    QFuture<Outcome> deleting = executors.runIo([path = absolutePath, indexView = index.get(), trash] {
        Outcome out;
        out.doomed = doomedPathsOf(path, indexView);
        out.gone = trash ? trash->moveInNow(path).ok : removeEntryForGood(path);
        return out;
    });
    const Outcome outcome = co_await deleting;
    if (!outcome.gone)
        co_return false;
    co_await markDeletedInIndex(index.get(), outcome.doomed);
    co_return true;
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
QCoro::Task<bool> DavFileLayer::discard(const WebDavServerConfig& config, QString absolutePath)
{
    const auto trash = config.trash;
    if (trash)
        co_return co_await trash->moveIn(absolutePath);
    co_return removeEntryForGood(absolutePath);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
QCoro::Task<void> DavFileLayer::serveSyncIndex(const WebDavServerConfig& config, Executors& executors, DavRequest& dav)
{
    if (!config.index || !dav.segments.isEmpty() || dav.share) {
        co_await dav.response.send(404);
        co_return;
    }
    // The relay already turns such devices away; a direct path must too.
    if (!config.syncEnabled) {
        co_await dav.response.send(403);
        co_return;
    }
    dav.response.setHeader("cache-control", "no-store");
    if (!config.slotIdentity.isEmpty())
        dav.response.setHeader("X-Orbvane-Slot", config.slotIdentity.toUtf8());
    if (!config.directEndpoints.isEmpty())
        dav.response.setHeader("X-Orbvane-Direct", config.directEndpoints.join(QLatin1Char(',')).toUtf8());
    auto making = syncIndexBody(config, executors, dav.http);
    const QByteArray body = co_await making;
    co_await dav.response.send(200, body, "application/json; charset=utf-8");
}

} // namespace orbvane
