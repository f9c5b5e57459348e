#pragma once

#include "core/fileserver/fs_e2e_crypto.h"

#include <QFile>
#include <QIODevice>

#include <optional>

namespace orbvane {

// A file read as the one end-to-end message that carries it: the nonce,
// then the content encrypted from the nonce's first counter block,
// produced as it is read, so an upload needs no sealed copy on disk. Its
// size is the file's plus the nonce's; it can seek (the counter mode
// keystream starts anywhere), so a request can be sent again with the same
// bytes.
class SealedFileDevice : public QIODevice {
public:
    SealedFileDevice(const QString& path, FsE2eCrypto cipher, QByteArray nonce);

    // Opens the file for reading; false (errorString() says why) when it
    // cannot be read.
    bool open();

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    FsE2eCrypto _cipher;
    QByteArray _nonce;
    QFile _file;
    // The keystream positioned at the file offset the next read starts at;
    // none after a seek elsewhere.
    std::optional<FsE2eCrypto::Transform> _transform;
    qint64 _transformAt = -1;
};

} // namespace orbvane
