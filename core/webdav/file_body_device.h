#pragma once

#include "core/files/fs_e2e_crypto.h"

#include <QFile>
#include <QIODevice>

#include <optional>

namespace orbvane {

// A file read as an upload body. The network layer takes a body in small
// slices and asks for its size each time: this device reads the file in
// large blocks and its size once, so a large upload costs a few system
// calls per megabyte instead of a few per slice. Given a cipher, the body
// is the one end-to-end message that carries the file: the nonce, then the
// content encrypted from the nonce's first counter block, produced as it is
// read, so no sealed copy is made on disk. It can seek (the counter mode
// keystream starts anywhere), so a request can be sent again with the same
// bytes.
class FileBodyDevice : public QIODevice {
public:
    explicit FileBodyDevice(const QString& path);
    FileBodyDevice(const QString& path, FsE2eCrypto cipher, QByteArray nonce);

    // Opens the file for reading; false (errorString() says why) when it
    // cannot be read.
    bool open();

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;

    static constexpr qint64 kBlockBytes = 1024 * 1024;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    // Reads (and seals) the block of the file that holds `offset`.
    bool fill(qint64 offset);

    std::optional<FsE2eCrypto> _cipher;
    QByteArray _nonce;
    QFile _file;
    qint64 _fileSize = 0;
    QByteArray _block;
    qint64 _blockAt = -1;
    // The keystream positioned at the file offset the next block starts
    // at; none after a jump elsewhere.
    std::optional<FsE2eCrypto::Transform> _transform;
    qint64 _transformAt = -1;
};

} // namespace orbvane
