#include "core/webdav/background_file_writer.h"

#include "core/util/file_io_error.h"

#include <QCoroFuture>
#include <QtConcurrent>

namespace orbvane {

BackgroundFileWriter::~BackgroundFileWriter()
{
    if (_hasPending)
        _pending.waitForFinished();
}

bool BackgroundFileWriter::open()
{
    return _file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered);
}

QCoro::Task<void> BackgroundFileWriter::write(QByteArray chunk)
{
    if (_hasPending) {
        _hasPending = false;
        if (!co_await _pending)
            throw FileIoError("cannot write " + _file.fileName().toStdString());
    }
    if (chunk.isEmpty())
        co_return;
    QFile* file = &_file;
    _pending = QtConcurrent::run([file, chunk] { return file->write(chunk) == chunk.size(); });
    _hasPending = true;
}

QCoro::Task<void> BackgroundFileWriter::finish()
{
    co_await write(QByteArray());
    _file.close();
}

void BackgroundFileWriter::discard()
{
    if (_hasPending) {
        _pending.waitForFinished();
        _hasPending = false;
    }
    _file.close();
    _file.remove();
}

} // namespace orbvane
