#include "core/webdav/file_streamer.h"

#include "core/concurrency/executors.h"
#include "core/http/http_response.h"
#include "core/util/file_io_error.h"
#include "core/webdav/confined_file.h"

#include <QFile>

#include <QCoroFuture>

#include <algorithm>
#include <utility>

namespace orbvane {

namespace {
constexpr qint64 kChunk = 1024 * 1024;
} // namespace

QCoro::Task<void> FileStreamer::send(HttpResponse& response, Executors& executors,
                                     std::shared_ptr<const ConfinedFile> file, qint64 start, qint64 length,
                                     Transform transform)
{
    // A plain answer goes from the page cache to the socket without passing
    // through this process where the connection allows it.
    if (!transform && co_await response.sendFile(file->descriptor(), start, length, executors))
        co_return;
    qint64 offset = start;
    const qint64 end = start + length;
    while (offset < end) {
        // Read only what the client can be sent now: a stalled client
        // then holds no chunk waiting in memory.
        auto asking = response.writeRoom();
        const qint64 room = co_await asking;
        const qint64 size = std::min({kChunk, end - offset, room});
        // The chunk's length as read, and its bytes as they go out.
        QFuture<std::pair<qint64, QByteArray>> reading = executors.runIo([file, transform, offset, size] {
            QByteArray chunk = file->read(offset, size);
            const qint64 read = chunk.size();
            return std::pair(read, transform && read > 0 ? transform(chunk) : std::move(chunk));
        });
        std::pair<qint64, QByteArray> chunk = co_await reading;
        if (chunk.first == 0)
            throw FileIoError("file ended early");
        offset += chunk.first;
        co_await response.write(std::move(chunk.second));
    }
}

QCoro::Task<void> FileStreamer::send(HttpResponse& response, QString path, qint64 start, qint64 length,
                                     Transform transform)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || (start > 0 && !file.seek(start)))
        throw FileIoError("cannot open " + path.toStdString());
    qint64 left = length;
    while (left > 0) {
        // Read only what the client can be sent now: a stalled client
        // then holds no chunk waiting in memory.
        auto asking = response.writeRoom();
        const qint64 room = co_await asking;
        QByteArray chunk = file.read(std::min({kChunk, left, room}));
        if (chunk.isEmpty())
            throw FileIoError("file ended early: " + path.toStdString());
        left -= chunk.size();
        if (transform)
            chunk = transform(chunk);
        co_await response.write(std::move(chunk));
    }
}

} // namespace orbvane
