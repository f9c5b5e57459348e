/*
 * Serves reads over a layout of nonce first and file second, encrypting in the caller's buffer.
 * seek() moves only the device's position; readData() turns that into a file offset and compares
 * it with _transformAt, so reads in a row carry on with one keystream while a jump repositions
 * file and keystream together.
 */
#include "core/webdav/sealed_file_device.h"

#include <algorithm>
#include <cstring>

namespace orbvane {

SealedFileDevice::SealedFileDevice(const QString& path, FsE2eCrypto cipher, QByteArray nonce)
    : _cipher(std::move(cipher)), _nonce(std::move(nonce)), _file(path)
{
}

bool SealedFileDevice::open()
{
    if (!_file.open(QIODevice::ReadOnly)) {
        setErrorString(_file.errorString());
        return false;
    }
    // Unbuffered, so that pos() is the very place readData() has to serve, with no read-ahead in
    // between.
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 SealedFileDevice::size() const
{
    return _file.size() + _nonce.size();
}

bool SealedFileDevice::seek(qint64 pos)
{
    return pos >= 0 && pos <= size() && QIODevice::seek(pos);
}

qint64 SealedFileDevice::readData(char* data, qint64 maxSize)
{
    qint64 pos = this->pos();
    qint64 done = 0;
    // With a 16-byte nonce, 20 bytes asked for at position 10 are 6 of the nonce and then 14 from
    // file offset 0.
    if (pos < _nonce.size()) {
        done = std::min<qint64>(maxSize, _nonce.size() - pos);
        std::memcpy(data, _nonce.constData() + pos, size_t(done));
        pos += done;
    }
    const qint64 offset = pos - _nonce.size();
    if (done == maxSize || offset >= _file.size())
        return done;
    if (offset != _transformAt) {
        if (!_file.seek(offset))
            return -1;
        _transform.emplace(_cipher.transform(_nonce, offset));
        _transformAt = offset;
    }
    const qint64 read = _file.read(data + done, maxSize - done);
    if (read < 0) {
        setErrorString(_file.errorString());
        return done > 0 ? done : -1;
    }
    const QByteArray sealed = _transform->update(data + done, read);
    std::memcpy(data + done, sealed.constData(), size_t(read));
    _transformAt += read;
    return done + read;
}

qint64 SealedFileDevice::writeData(const char*, qint64)
{
    return -1;
}

} // namespace orbvane
