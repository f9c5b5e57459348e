#pragma once

#include "core/files/fs_e2e_crypto.h"
#include "core/net/http_client.h"
#include "core/util/async_gate.h"
#include "core/webdav/download_sink.h"

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>

namespace orbvane {

class Executors;
class RangedPartFile;

// A large download fetched as byte ranges over a few connections at once,
// each written at its offset into one ".part" file and hashed in order
// while later ranges arrive. The ranges are short and taken in order from
// one cursor, so the bytes written without a gap follow the network closely.
// The first range asks alone: a server that answers it with the whole file
// (it ignores Range) gets that one stream and no other request. The later
// ranges name the first answer's strong ETag in "If-Range", so a file
// changed halfway is never stitched together from two versions. The first
// failure of any range stops the others and fails the whole download.
// The ranges go over the client's direct connections, read in large
// blocks: through its network manager they would wait behind its other
// transfers and could time out while waiting.
class RangedDownload {
public:
    // `request`: the prepared GET, sent once per range with its "Range";
    // `shownUrl`: the address failures name.
    RangedDownload(HttpClient& http, Executors& executors, HttpClientRequest request, QString shownUrl,
                   QString partPath, qint64 size, qint64 rangeBytes, std::optional<FsE2eCrypto> cipher, bool hash);
    ~RangedDownload();

    // Throws the first failure (WebDavException for an answer that is not
    // the range asked for, as HttpClient does for the transfer).
    QCoro::Task<DownloadedFile> run();

    static constexpr int kStreams = 4;

private:
    QCoro::Task<void> worker();
    QCoro::Task<void> fetch(int range);
    void checkHead(int range, const HttpClientResponse& head);
    void fail(std::exception_ptr failure);

    HttpClient& _http;
    Executors& _executors;
    HttpClientRequest _request;
    QString _shownUrl;
    QString _partPath;
    qint64 _size;
    qint64 _rangeBytes;
    std::optional<FsE2eCrypto> _cipher;
    bool _hash;
    std::shared_ptr<RangedPartFile> _file;
    int _next = 0;
    // Opens once the first answer showed whether the server serves ranges.
    AsyncGate _decided;
    QByteArray _etag;
    std::stop_source _stop;
    std::exception_ptr _failure;
};

} // namespace orbvane
