#pragma once

#include <QBuffer>
#include <QTemporaryFile>

#include <functional>
#include <memory>

namespace orbvane {

// A request body collected until it is complete: small bodies stay in
// memory, a larger one moves whole into a private temporary file (mode
// 0600) that is removed when the buffer goes.
class SpillBuffer {
public:
    explicit SpillBuffer(qint64 memoryLimit = kMemoryLimit) : _memoryLimit(memoryLimit) {}

    // Throws AppError when the temporary file cannot be written.
    void append(const QByteArray& chunk);
    qint64 size() const { return _size; }
    bool spilled() const { return _file != nullptr; }
    // The collected bytes from the start, for one reading pass. Valid while
    // the buffer lives.
    QIODevice* reader();
    // Opens the collected bytes afresh for each call, as a request body sent
    // again after a redirect or a dropped connection needs. What it opens
    // no longer depends on the buffer: a spilled body is read from its file
    // by name (gone with the buffer, which then fails the open).
    std::function<std::unique_ptr<QIODevice>()> opener();

    static constexpr qint64 kMemoryLimit = 1024 * 1024;

private:
    void spill();

    qint64 _memoryLimit;
    qint64 _size = 0;
    QByteArray _memory;
    std::unique_ptr<QTemporaryFile> _file;
    QBuffer _buffer;
};

} // namespace orbvane
