#pragma once

#include "core/concurrency/serial_executor.h"
#include "core/webdav/confined_folder.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QString>

#include <deque>
#include <memory>

namespace orbvane {

// Writes a new file chunk by chunk on a serial lane of the I/O pool, so the
// event loop keeps receiving the next chunks while earlier ones go to disk,
// and a slow disk never stalls the loop. A few chunks may be queued at once,
// which absorbs the disk's hiccups while keeping memory bounded; nothing
// ever waits for the lane on the loop.
//
// The file is made, renamed and removed through the descriptor of its
// folder, opened confined beforehand: when the folder is moved or renamed
// meanwhile, the file goes with it and is still finished or cleaned up where
// it now is, and no name swapped in can lead it out of the share.
class BackgroundFileWriter {
public:
    // Takes over the folder's descriptor.
    BackgroundFileWriter(ConfinedFolder folder, QString name, SerialExecutor lane);
    // Without commitAs(), the file is discarded.
    ~BackgroundFileWriter();
    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    // Creates the file; false when it exists or cannot be made.
    bool open();
    // After finish(): gives the file the permission bits of `model` (a name
    // in the same folder) when that is a regular file.
    void copyModeFrom(const QString& model);
    // After finish(): renames the file to `name` in its folder, replacing
    // what is there. False (the file removed) when that fails.
    bool commitAs(const QString& name);
    // Hands the chunk to the lane; waits only while the queue is full.
    // Throws when a write failed.
    QCoro::Task<void> write(QByteArray chunk);
    // Waits for every chunk and closes the file. Throws when a write failed.
    QCoro::Task<void> finish();
    // Removes the file now (unless committed) and closes it once the queued
    // chunks are through, without waiting for them.
    void discard();
    // Whether the file failed for want of space (a full disk, a quota, or a
    // limit on file size), which the client may fix, unlike other failures.
    bool outOfSpace() const;

    static constexpr size_t kMaxQueued = 4;

private:
    struct File;

    QCoro::Task<void> awaitOldest();

    std::shared_ptr<File> _file;
    SerialExecutor _lane;
    std::deque<QFuture<bool>> _queued;
    bool _open = false; // the lane's jobs own the descriptor once queued
    bool _done = false;
    bool _named = false; // the hidden name is gone: renamed or removed
};

} // namespace orbvane
