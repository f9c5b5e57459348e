#pragma once

#include "features/viewers/video_posters.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class QTemporaryDir;

namespace orbvane {

class Executors;

// A photo's decoding is bounded: past this many megabytes of pixels it
// counts as undecodable (a decompression bomb shows the "Open" card).
inline constexpr int kViewerImageAllocationMb = 256;

// Decodes PATH with the allocation limit; a null image on any failure.
QImage decodeViewerImage(const QString& path);

// The photos the pager decoded ahead (its neighbours), decoded off the
// event loop and kept for the next swipe.
class ViewerImageCache : public QObject {
    Q_OBJECT
public:
    explicit ViewerImageCache(Executors& executors, QObject* parent = nullptr);

    void precache(const QString& path);
    // The decoded photo, or a null image when it is not (yet) there.
    QImage cached(const QString& path) const;

signals:
    void decoded(const QString& path);

private:
    Executors& _executors;
    QCache<QString, QImage> _images;
    QSet<QString> _pending;
};

// What the viewers share for the run: the private folder archive entries
// are extracted into (made on first use, mode 0700, removed at exit), the
// photo cache and the videos' poster frames.
class ViewerServices {
public:
    explicit ViewerServices(Executors& executors);
    ~ViewerServices();
    ViewerServices(const ViewerServices&) = delete;
    ViewerServices& operator=(const ViewerServices&) = delete;

    // Empty when the folder cannot be made.
    QString extractFolder();
    // The folder stays after the run (tools that print the copy's path).
    void keepExtracted();
    ViewerImageCache& images() { return _images; }
    VideoPosters& posters() { return _posters; }
    Executors& executors() { return _executors; }

private:
    Executors& _executors;
    ViewerImageCache _images;
    VideoPosters _posters;
    std::unique_ptr<QTemporaryDir> _extract;
};

} // namespace orbvane
