#include "core/webdav/file_streamer.h"

#include "core/http/http_response.h"
#include "core/util/file_io_error.h"

#include <QFile>

namespace orbvane {

QCoro::Task<void> FileStreamer::send(HttpResponse& response, QString path, qint64 start, qint64 length,
                                     Transform transform)
{
    constexpr qint64 kChunk = 1024 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || (start > 0 && !file.seek(start)))
        throw FileIoError("cannot open " + path.toStdString());
    qint64 left = length;
    while (left > 0) {
        QByteArray chunk = file.read(std::min(kChunk, left));
        if (chunk.isEmpty())
            throw FileIoError("file ended early: " + path.toStdString());
        left -= chunk.size();
        if (transform)
            chunk = transform(chunk);
        co_await response.write(std::move(chunk));
    }
}

} // namespace orbvane
