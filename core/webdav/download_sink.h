#pragma once

#include "core/fileserver/fs_e2e_crypto.h"
#include "core/net/http_body_sink.h"

#include <QString>

#include <memory>
#include <optional>

namespace orbvane {

// What the body of a download became: its size on disk and, when asked
// for, its SHA-256.
struct DownloadedFile {
    qint64 size = 0;
    std::optional<QString> hash;
};

// Where WebDavDavClient::download() puts a body as it arrives: opened
// sealed bodies ("X-Orbvane-Enc: 1" with a cipher at hand) decrypted, then
// hashed and written to the ".part" file, all in one pass on a worker, one
// piece at a time. No second read of the file, no plaintext copy beside it.
class DownloadSink : public HttpBodySink {
public:
    // `cipher`: decrypts bodies the server sealed; none takes every body as
    // it comes. `hash`: whether finish() is to answer the content's hash.
    DownloadSink(QString partPath, std::optional<FsE2eCrypto> cipher, bool hash);
    ~DownloadSink() override;

    void begin(const HttpClientResponse& head) override;
    QCoro::Task<void> write(QByteArray piece) override;
    // After the whole body: the rest written and the file closed (an empty
    // body makes an empty file). Throws AppError when the file could not be
    // written.
    QCoro::Task<DownloadedFile> finish();

private:
    struct State;

    QString _partPath;
    std::optional<FsE2eCrypto> _cipher;
    std::shared_ptr<State> _state;
};

} // namespace orbvane
