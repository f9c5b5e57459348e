#pragma once

#include "core/concurrency/serial_executor.h"
#include "core/files/fs_e2e_crypto.h"
#include "core/net/http_body_sink.h"
#include "core/webdav/body_allowance.h"

#include <QFuture>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

namespace orbvane {

class Executors;

// What the body of a download became: its size on disk and, when asked
// for, its SHA-256.
struct DownloadedFile {
    qint64 size = 0;
    std::optional<QString> hash;
};

// Where WebDavDavClient::download() puts a body as it arrives: sealed
// bodies ("X-Orbvane-Enc: 1" with a cipher at hand) decrypted, then hashed
// and written to the ".part" file, in one pass, with no second read of the
// file and no plaintext copy beside it. Decrypting and hashing run on one
// worker lane and writing on another, so the two overlap each other and the
// network; a few pieces at most wait at each, which bounds the memory.
class DownloadSink : public HttpBodySink {
public:
    // `cipher`: decrypts bodies the server sealed; none takes every body as
    // it comes. `hash`: whether finish() is to answer the content's hash.
    // Decrypting and hashing take a lane of the CPU pool, writing one of the
    // I/O pool. A body beyond `allowance` fails before its excess is taken.
    DownloadSink(Executors& executors, QString partPath, std::optional<FsE2eCrypto> cipher, bool hash,
                 BodyAllowance allowance = {});
    ~DownloadSink() override;

    void begin(const HttpClientResponse& head) override;
    // Waits only while pieces pile up at either lane; throws AppError once
    // a write has failed, WebDavException once the body runs past its
    // allowance.
    QCoro::Task<void> write(QByteArray piece) override;
    // After the whole body: everything written and the file closed (an
    // empty body makes an empty file). Throws AppError when the file could
    // not be written.
    QCoro::Task<DownloadedFile> finish();

    static constexpr size_t kMaxQueued = 4;

private:
    struct State;

    // Hands decrypted pieces that are ready over to the writing lane; with
    // `all`, waits for every one.
    QCoro::Task<void> passOn(bool all);
    QCoro::Task<void> awaitOldestWrite();

    QString _partPath;
    std::optional<FsE2eCrypto> _cipher;
    BodyAllowance _allowance;
    std::shared_ptr<State> _state;
    SerialExecutor _cryptLane;
    SerialExecutor _diskLane;
    std::deque<QFuture<QByteArray>> _opening;
    std::deque<QFuture<bool>> _writing;
};

} // namespace orbvane
