#pragma once

#include "core/concurrency/serial_executor.h"
#include "core/files/content_hasher.h"

#include <QByteArray>
#include <QCoroTask>
#include <QMutex>
#include <QPromise>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace orbvane {

class Executors;

// The ".part" file of a download fetched as several byte ranges at once:
// opened once, each range appended at its own offset, all of them from one
// writing lane, and the content hashed in order on a lane of its own.
// SHA-256 takes the bytes in order only, so the hashing lane reads back
// (from the page cache) what the ranges have written as soon as everything
// before it is in: with short ranges fetched in order the hash keeps pace
// with the network and is ready soon after the last byte. The ranges wait
// only for a hash that falls far behind: hashing is what a verified
// download cannot do without, so the network is kept from taking the
// processor it needs (on a small machine, receiving and writing at full
// speed would leave the hash a growing backlog to finish after the last
// byte).
class RangedPartFile : public std::enable_shared_from_this<RangedPartFile> {
public:
    // Ranges of `rangeBytes` over `size` bytes; throws AppError when the
    // file cannot be created. `hash`: whether finishHash() is to answer the
    // content's hash. Writing takes a lane of the I/O pool, hashing one of
    // the CPU pool. `hashLead`: how far beyond the hash awaitHashNear()
    // lets a range go.
    static std::shared_ptr<RangedPartFile> create(Executors& executors, QString path, qint64 size, qint64 rangeBytes,
                                                  bool hash, qint64 hashLead);
    ~RangedPartFile();
    RangedPartFile(const RangedPartFile&) = delete;
    RangedPartFile& operator=(const RangedPartFile&) = delete;

    const QString& path() const { return _path; }
    int rangeCount() const;
    qint64 rangeStart(int range) const;
    // Bytes the range is to hold.
    qint64 rangeLength(int range) const;
    // Makes the file one range over all of it: for a server that answers the
    // first range with the whole file. Before any byte is written.
    void takeWhole();

    // Where append() is called, one call at a time. Writers of one file take
    // turns on its lock in the kernel; several at once mostly spin there.
    SerialExecutor writeLane() const { return _writeLane; }
    // Writes `data` after what the range holds so far (never past its end;
    // what comes beyond only counts as received). On the writing lane. False
    // once a write has failed.
    bool append(int range, const QByteArray& data);
    // Waits while OFFSET lies more than the lead beyond what has been
    // hashed; at once when no hash was asked for. The range that holds the
    // written prefix's end is always let through in time: the hash reaches
    // that end without waiting for anything else.
    QCoro::Task<void> awaitHashNear(qint64 offset);
    // Lets every range through from now on: the download stops, and a range
    // the hash waits for may never come. From any thread.
    void stopWaiting();
    // Everything the range's body brought, its excess included.
    qint64 received(int range) const;
    qint64 written() const;

    // Once every range is complete: the content's hash (none when it was
    // not asked for, or reading it back failed).
    QCoro::Task<std::optional<QString>> finishHash();
    // After finishHash(): false when a write failed or closing did.
    bool close();

private:
    struct Range {
        qint64 start = 0;
        qint64 length = 0;
        qint64 written = 0;
        qint64 received = 0;
    };

    RangedPartFile(Executors& executors, QString path, int fd, std::vector<Range> ranges, bool hash, qint64 hashLead);
    // How far the content is written without a gap. Under the mutex.
    qint64 frontier() const;
    void hashAhead();

    const QString _path;
    int _fd;
    const qint64 _hashLead;
    mutable QMutex _mutex;
    std::vector<Range> _ranges;
    bool _failed = false;
    bool _hashQueued = false;
    qint64 _hashed = 0;
    // Ranges waiting for the hash to pass an offset. Under the mutex.
    struct HashWaiter {
        qint64 offset = 0;
        std::shared_ptr<QPromise<void>> reached;
    };
    std::vector<HashWaiter> _hashWaiters;
    bool _waitingStopped = false;
    // Belong to the hashing lane.
    std::optional<ContentHasher> _hasher;
    QByteArray _readBack;
    bool _readBackFailed = false;
    SerialExecutor _writeLane;
    SerialExecutor _hashLane;
};

} // namespace orbvane
