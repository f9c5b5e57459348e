#pragma once

#include "core/concurrency/serial_executor.h"
#include "core/files/fs_e2e_crypto.h"
#include "core/net/http_body_sink.h"
#include "core/webdav/body_allowance.h"

#include <QFuture>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace orbvane {

class RangedPartFile;

// Where the answer for one byte range of a RangedPartFile goes as it
// arrives: decrypted when sealed (each answer of our server is a message of
// its own) and written at the range's offset on the file's writing lane,
// with a few pieces at most of this range waiting there, and none taken
// while the file's hash lags far behind it.
class RangeSink : public HttpBodySink {
public:
    // `checkHead` sees the answer's head before any byte is taken and throws
    // when the answer is not the range asked for. A body longer than the
    // range fails (naming `shownUrl`) before its excess is taken.
    RangeSink(std::shared_ptr<RangedPartFile> file, int range, std::optional<FsE2eCrypto> cipher,
              std::function<void(const HttpClientResponse&)> checkHead, QString shownUrl);
    ~RangeSink() override;

    void begin(const HttpClientResponse& head) override;
    QCoro::Task<void> write(QByteArray piece) override;
    // After the whole body: everything written; answers the bytes the body
    // brought. Throws AppError when the file could not be written.
    QCoro::Task<qint64> finish();

    static constexpr size_t kMaxQueued = 4;

private:
    QCoro::Task<void> awaitOldestWrite();

    std::shared_ptr<RangedPartFile> _file;
    int _range;
    std::optional<FsE2eCrypto> _cipher;
    std::function<void(const HttpClientResponse&)> _checkHead;
    QString _shownUrl;
    BodyAllowance _allowance;
    // Belongs to the writing lane.
    std::shared_ptr<std::optional<FsE2eCrypto::StreamDecryptor>> _decryptor;
    SerialExecutor _lane;
    std::deque<QFuture<bool>> _writing;
    qint64 _taken = 0;
};

} // namespace orbvane
