#pragma once

#include <QString>

namespace orbvane {

class Clock;

// The run's private folder for what the camera, the microphone and the
// screen recorder write before it is copied into a shared folder: made on
// first use under the system's temporary folder with an unguessable name
// and mode 0700, removed with everything in it when this goes away.
// Several captures within one second get files of their own.
class CaptureTempFolder {
public:
    explicit CaptureTempFolder(const Clock& clock);
    ~CaptureTempFolder();
    CaptureTempFolder(const CaptureTempFolder&) = delete;
    CaptureTempFolder& operator=(const CaptureTempFolder&) = delete;

    // The folder; empty when it could not be made.
    QString path();
    // A new empty file named by the capture stamp and EXT ("….jpg", then
    // "…-2.jpg" within the same second), created here exclusively so no
    // other capture takes the same name; empty on failure.
    QString newFile(const QString& ext);

private:
    const Clock& _clock;
    QString _path;
};

} // namespace orbvane
