/*
 * Plays a fixed list of images as camera frames from a zero-delay timer, so start() returns before
 * the first frame is emitted.
 */
#include "features/servers/still_frame_source.h"

#include <QPointer>
#include <QTimer>

namespace orbvane {

StillFrameSource::StillFrameSource(QList<QImage> frames, QObject* parent)
    : QrFrameSource(parent), _frames(std::move(frames))
{
}

StillFrameSource* StillFrameSource::fromFiles(const QStringList& files, QObject* parent)
{
    // A file that does not load becomes a null image and keeps its place, so the pictures before
    // it are still delivered before the failure.
    QList<QImage> frames;
    for (const QString& file : files)
        frames.append(QImage(file));
    return new StillFrameSource(std::move(frames), parent);
}

void StillFrameSource::start()
{
    _started = true;
    QTimer::singleShot(0, this, [this] {
        for (const QImage& frame : std::as_const(_frames)) {
            // A frameReady handler may call stop() during the loop: stopping on the first of three
            // frames holds back the other two.
            if (!_started)
                return;
            if (frame.isNull()) {
                emit failed(QStringLiteral("cameraError"));
                return;
            }
            emit frameReady(frame);
        }
    });
}

void StillFrameSource::stop()
{
    _started = false;
}

void StillFrameSource::deliver(const QImage& frame)
{
    if (_started)
        emit frameReady(frame);
}

} // namespace orbvane
