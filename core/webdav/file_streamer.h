#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace orbvane {

class ConfinedFile;
class Executors;
class HttpResponse;

// Sends part of a file as (the rest of) a response body, chunk by chunk,
// each chunk optionally transformed (encrypted) on the way. Reads a chunk
// only once the socket has room for it, so memory stays flat whatever the
// file's size.
class FileStreamer {
public:
    using Transform = std::function<QByteArray(const QByteArray&)>;
    // Throws when the file cannot be read to the end.
    static QCoro::Task<void> send(HttpResponse& response, QString path, qint64 start, qint64 length,
                                  Transform transform = {});
    // The same from a file of the share already opened and checked, each
    // chunk read and transformed on the I/O pool: the loop that serves every
    // connection only hands the bytes on, and several downloads read and
    // encrypt side by side. Untransformed bytes over plain TCP go with
    // sendfile(2) instead, without a copy here.
    static QCoro::Task<void> send(HttpResponse& response, Executors& executors,
                                  std::shared_ptr<const ConfinedFile> file, qint64 start, qint64 length,
                                  Transform transform = {});
};

} // namespace orbvane
