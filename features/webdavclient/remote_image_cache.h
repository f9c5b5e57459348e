#pragma once

#include <QCache>
#include <QCoroTask>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

namespace orbvane {

class Executors;
class HttpClient;

// The gallery's pictures by address: fetched with the connection's headers,
// decoded off the event loop with the viewers' allocation limit, and the
// last few kept so that a swipe to a precached neighbour shows at once.
class RemoteImageCache : public QObject {
    Q_OBJECT
public:
    RemoteImageCache(HttpClient& client, Executors& executors, QObject* parent = nullptr);

    // Fetches and keeps the picture; failures are dropped.
    void precache(const QString& address, const QMap<QString, QString>& headers);
    // The picture, fetched when not kept; a null image on any failure.
    QCoro::Task<QImage> load(QString address, QMap<QString, QString> headers);
    QImage cached(const QString& address) const;
    // The file's bytes as they are (a vector picture), empty on any failure.
    QCoro::Task<QByteArray> bytes(QString address, QMap<QString, QString> headers);

    // A larger picture file is not fetched.
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

private:
    HttpClient& _client;
    Executors& _executors;
    QCache<QString, QImage> _images;
    QSet<QString> _pending;
};

} // namespace orbvane
