#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace orbvane {

class ConfinedFile;
class HttpResponse;

// Sends part of a file as (the rest of) a response body, chunk by chunk,
// each chunk optionally transformed (encrypted) on the way. Reads small
// chunks on the event loop and waits while the socket is backed up, so
// memory stays flat whatever the file's size.
class FileStreamer {
public:
    using Transform = std::function<QByteArray(const QByteArray&)>;
    // Throws when the file cannot be read to the end.
    static QCoro::Task<void> send(HttpResponse& response, QString path, qint64 start, qint64 length,
                                  Transform transform = {});
    // The same from a file of the share already opened and checked.
    static QCoro::Task<void> send(HttpResponse& response, std::shared_ptr<const ConfinedFile> file, qint64 start,
                                  qint64 length, Transform transform = {});
};

} // namespace orbvane
