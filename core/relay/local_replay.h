#pragma once

#include "core/http/http_headers.h"
#include "core/http/wake_signal.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

namespace orbvane {

// One request replayed against a local server with its answer pulled chunk
// by chunk, so the sender of the answer sets the pace: while nobody pulls,
// at most kReadBufferBytes wait here and the local server is held back. The
// answer is passed on as sent: no redirects, cookies or decompression.
class LocalReplay : public QObject {
public:
    struct Head {
        int status = 0;
        HttpHeaders headers;
    };

    // `body` may be null; it must live until the replay ends.
    LocalReplay(QNetworkAccessManager& manager, const QByteArray& method, const QUrl& url, const HttpHeaders& headers,
                QIODevice* body);
    ~LocalReplay() override;

    // Throws AppError when no answer came.
    QCoro::Task<Head> head();
    // The next piece of the body, empty at its end. Throws AppError when the
    // answer broke off.
    QCoro::Task<QByteArray> read();
    void abort();

    static constexpr qint64 kReadBufferBytes = 1024 * 1024;
    static constexpr qint64 kChunkBytes = 256 * 1024;

private:
    void failIfBroken() const;

    QPointer<QNetworkReply> _reply;
    WakeSignal _wake;
    bool _headSeen = false;
    bool _finished = false;
};

} // namespace orbvane
