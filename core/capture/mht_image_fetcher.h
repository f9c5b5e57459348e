#pragma once

#include "core/capture/mht_archive.h"

#include <QHostAddress>

#include <QCoroTask>

#include <chrono>
#include <stop_token>

namespace orbvane {

class Executors;
class HttpClient;

// Downloads the images of a pasted page for its web archive, one after
// another through the app's HTTP client. Only public addresses are fetched:
// loopback, private, link-local, shared (CGNAT), multicast and unspecified
// ones are refused after the name is resolved and again for every redirect
// (three at most), so a page cannot make the app reach into the local
// network. One deadline bounds everything, body reads included.
class MhtImageFetcher {
public:
    struct Options {
        int maxImages = 40;
        std::chrono::milliseconds deadline{20000};
        // No byte moving for this long drops the image (connect, head or
        // body).
        std::chrono::milliseconds stall{6000};
        qint64 maxImageBytes = 8 * 1024 * 1024;
        int maxRedirects = 3;
        // Lets 127.0.0.1 and ::1 through: for tests against a local server.
        bool allowLoopback = false;
    };

    MhtImageFetcher(HttpClient& http, Executors& executors, Options options);
    MhtImageFetcher(HttpClient& http, Executors& executors);

    // The images of HTML that arrived, in address order. The referer (the
    // source address) goes only to the page's own host.
    QCoro::Task<QList<MhtPart>> fetchImages(QString html, std::optional<QString> sourceUrl);
    // The archive of HTML with the images that arrived.
    QCoro::Task<QByteArray> buildMht(QString html, std::optional<QString> sourceUrl);

    // Whether ADDRESS may be fetched from.
    static bool isPublicAddress(const QHostAddress& address, bool allowLoopback);

private:
    QCoro::Task<std::optional<MhtPart>> fetchOne(QUrl url, std::optional<QUrl> source, std::stop_token stop);
    QCoro::Task<bool> hostAllowed(QString host);

    HttpClient& _http;
    Executors& _executors;
    Options _options;
};

} // namespace orbvane
