/*
 * Serves a file as a seekable upload body, with the nonce in front when there is one. readData()
 * copies from one cached block and calls fill() when the position lies outside it. Device
 * positions count the nonce; _blockAt and _transformAt are offsets in the file.
 */
#include "core/webdav/file_body_device.h"

#include <algorithm>
#include <cstring>

namespace orbvane {

FileBodyDevice::FileBodyDevice(const QString& path) : _file(path) {}

FileBodyDevice::FileBodyDevice(const QString& path, FsE2eCrypto cipher, QByteArray nonce)
    : _cipher(std::move(cipher)), _nonce(std::move(nonce)), _file(path)
{
}

bool FileBodyDevice::open()
{
    if (!_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        setErrorString(_file.errorString());
        return false;
    }
    _fileSize = _file.size();
    // Unbuffered, since _block already is the buffer and QIODevice would otherwise keep a second
    // one.
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 FileBodyDevice::size() const
{
    return _fileSize + _nonce.size();
}

bool FileBodyDevice::seek(qint64 pos)
{
    return pos >= 0 && pos <= size() && QIODevice::seek(pos);
}

bool FileBodyDevice::fill(qint64 offset)
{
    // Rounds down to a block start: offset 1500000 gives 1048576. The last block is cut to what
    // the file has left.
    const qint64 at = offset - offset % kBlockBytes;
    // No block counts as cached until this one is complete, so a failed read leaves no partial
    // data to be served.
    _blockAt = -1;
    _block.resize(std::min(kBlockBytes, _fileSize - at));
    if (!_file.seek(at)) {
        setErrorString(_file.errorString());
        return false;
    }
    qint64 got = 0;
    while (got < _block.size()) {
        const qint64 read = _file.read(_block.data() + got, _block.size() - got);
        if (read <= 0) {
            // A file that shrank under the upload is an error too: the
            // announced length cannot be kept.
            setErrorString(read < 0 ? _file.errorString() : QStringLiteral("the file got shorter"));
            return false;
        }
        got += read;
    }
    if (_cipher) {
        // Blocks read in sequence continue the running keystream; after a seek it is set up anew
        // for this offset.
        if (at != _transformAt)
            _transform.emplace(_cipher->transform(_nonce, at));
        _block = _transform->update(_block);
        _transformAt = at + _block.size();
    }
    _blockAt = at;
    return true;
}

qint64 FileBodyDevice::readData(char* data, qint64 maxSize)
{
    qint64 pos = this->pos();
    qint64 done = 0;
    if (pos < _nonce.size()) {
        done = std::min<qint64>(maxSize, _nonce.size() - pos);
        std::memcpy(data, _nonce.constData() + pos, size_t(done));
        pos += done;
    }
    // With a nonce of 16 bytes, say, position 20 is file offset 4.
    for (qint64 offset = pos - _nonce.size(); done < maxSize && offset < _fileSize;) {
        if ((_blockAt < 0 || offset < _blockAt || offset >= _blockAt + _block.size()) && !fill(offset))
            return done > 0 ? done : -1;
        const qint64 from = offset - _blockAt;
        const qint64 n = std::min(maxSize - done, qint64(_block.size()) - from);
        std::memcpy(data + done, _block.constData() + from, size_t(n));
        done += n;
        offset += n;
    }
    return done;
}

qint64 FileBodyDevice::writeData(const char*, qint64)
{
    return -1;
}

} // namespace orbvane
