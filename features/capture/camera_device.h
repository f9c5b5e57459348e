#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace orbvane {

// The camera as the camera page drives it: a preview, pictures written as
// JPEG files and MP4 recordings. ready() comes once the camera delivers
// frames; a camera that never does leaves the page idle.
class CameraDevice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start() = 0;
    virtual bool isReady() const = 0;
    // Writes a picture to PATH; false when none was taken.
    virtual QCoro::Task<bool> takePicture(QString path) = 0;
    // Starts recording into PATH; throws when it cannot.
    virtual QCoro::Task<void> startRecording(QString path) = 0;
    // The recorded file, or none.
    virtual QCoro::Task<std::optional<QString>> stopRecording() = 0;
    // Lets the camera go.
    virtual void release() = 0;

signals:
    void ready();
    void frame(const QImage& image);
};

} // namespace orbvane
