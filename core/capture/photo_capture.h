#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>

namespace orbvane {

class Clock;
class Executors;

// The photo button's capture: the camera page, then the pictures (and
// videos) it returns copied into ROOT/#notes under one series of names.
// One capture at a time for the whole app: a second shoot while the camera
// page is open answers 0 and opens nothing.
class PhotoCapture {
public:
    // Opens the camera page and answers the temporary files it captured, in
    // capture order (empty when closed without any).
    using CameraPage = std::function<QCoro::Task<QStringList>()>;

    PhotoCapture(CameraPage camera, const Clock& clock, Executors& executors);

    bool busy() const { return _busy; }
    // The number of files saved into ROOT/#notes.
    QCoro::Task<int> shoot(QString root);
    // The saved files' paths. Copies PATHS into ROOT/#notes as "<stamp>_01.jpg", "_02.jpg", …; a
    // file whose own extension is not "jpg" (a video's "mp4") keeps it.
    // Names already taken are skipped; a temporary file is deleted only
    // after its copy succeeded. Nothing is created for an empty list.
    QCoro::Task<QStringList> saveAll(QStringList paths, QString root);

private:
    CameraPage _camera;
    const Clock& _clock;
    Executors& _executors;
    bool _busy = false;
};

} // namespace orbvane
