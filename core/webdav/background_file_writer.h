#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QFile>
#include <QFuture>
#include <QString>

namespace orbvane {

// Writes a file chunk by chunk on a worker thread, one chunk at a time, so
// the event loop keeps receiving the next chunk while the previous one goes
// to disk, and a slow disk never stalls the loop. At most one chunk is in
// flight, which keeps memory bounded.
class BackgroundFileWriter {
public:
    explicit BackgroundFileWriter(QString path) : _file(std::move(path)) {}
    ~BackgroundFileWriter();
    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    // Creates the file; false when it exists or cannot be made.
    bool open();
    // Waits for the previous chunk, then hands this one to the worker.
    // Throws when a write failed.
    QCoro::Task<void> write(QByteArray chunk);
    // Waits for the last chunk and closes the file. Throws when a write
    // failed.
    QCoro::Task<void> finish();
    // Waits (briefly, blocking) for a chunk in flight, closes and removes
    // the file.
    void discard();

private:
    QFile _file;
    QFuture<bool> _pending;
    bool _hasPending = false;
};

} // namespace orbvane
