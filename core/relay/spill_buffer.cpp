/*
 * Keeps a body in memory until a chunk would pass the limit, then moves it all to a temporary file
 * and writes there from then on. Whether _file is set decides the branch in append, reader and
 * opener, and it never returns to memory. Finish appending before calling reader, which moves the
 * file position append writes at.
 */
#include "core/relay/spill_buffer.h"

#include "core/util/app_error.h"

#include <QDir>

namespace orbvane {

void SpillBuffer::append(const QByteArray& chunk)
{
    if (chunk.isEmpty())
        return;
    _size += chunk.size();
    // With 1048000 bytes held under the default limit of 1048576, a chunk of 576 still fits; one
    // of 577 spills.
    if (!_file && _memory.size() + chunk.size() > _memoryLimit)
        spill();
    if (!_file) {
        _memory.append(chunk);
        return;
    }
    if (_file->write(chunk) != chunk.size())
        throw AppError(
            QStringLiteral("Не удалось записать тело запроса во временный файл: %1").arg(_file->errorString()));
}

void SpillBuffer::spill()
{
    // QTemporaryFile creates its file readable by the owner only.
    _file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/orbvane-relay-body-XXXXXX"));
    if (!_file->open())
        throw AppError(
            QStringLiteral("Не удалось создать временный файл для тела запроса: %1").arg(_file->errorString()));
    // The held bytes go in before append writes its chunk, which keeps the body in order.
    if (_file->write(_memory) != _memory.size())
        throw AppError(
            QStringLiteral("Не удалось записать тело запроса во временный файл: %1").arg(_file->errorString()));
    _memory = QByteArray();
}

std::function<std::unique_ptr<QIODevice>()> SpillBuffer::opener()
{
    if (_file) {
        // The returned function opens the file by name, so it sees only bytes already flushed from
        // this handle.
        _file->flush();
        return [name = _file->fileName()]() -> std::unique_ptr<QIODevice> {
            auto file = std::make_unique<QFile>(name);
            if (!file->open(QIODevice::ReadOnly))
                throw AppError(QStringLiteral("Не удалось прочитать тело запроса: %1").arg(file->errorString()));
            return file;
        };
    }
    return [memory = _memory]() -> std::unique_ptr<QIODevice> {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(memory);
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    };
}

QIODevice* SpillBuffer::reader()
{
    if (_file) {
        _file->flush();
        _file->seek(0);
        return _file.get();
    }
    // QBuffer refuses setData while open, so a second pass must close it first.
    _buffer.close();
    _buffer.setData(_memory);
    _buffer.open(QIODevice::ReadOnly);
    return &_buffer;
}

} // namespace orbvane
