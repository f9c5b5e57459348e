#pragma once

#include "features/servers/qr_frame_source.h"

#include <QList>

namespace orbvane {

// A frame source of still pictures: each start() delivers them in order,
// on the event loop; deliver() adds one while started. A picture file that
// does not load is the failure "cameraError".
class StillFrameSource : public QrFrameSource {
    Q_OBJECT
public:
    explicit StillFrameSource(QList<QImage> frames = {}, QObject* parent = nullptr);
    // The pictures of FILES, in order.
    static StillFrameSource* fromFiles(const QStringList& files, QObject* parent = nullptr);

    void start() override;
    void stop() override;
    void deliver(const QImage& frame);
    bool isStarted() const { return _started; }

private:
    QList<QImage> _frames;
    bool _started = false;
};

} // namespace orbvane
