#pragma once

#include <QImage>
#include <QObject>
#include <QString>

namespace orbvane {

// Where the QR scan page's pictures come from: a camera, or still images
// (tests, the devtool, a machine without a camera). A source delivers
// frames after start() until stop(), and reports a failure by its code
// ("noCamera", "cameraError"). Lives on the event loop.
class QrFrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start() = 0;
    // Stops delivering and lets go of the device.
    virtual void stop() = 0;

    virtual bool hasTorch() const { return false; }
    virtual bool isTorchOn() const { return false; }
    virtual void setTorchOn(bool on) { Q_UNUSED(on); }
    // Whether another camera can be switched to.
    virtual bool canSwitchCamera() const { return false; }
    virtual void switchCamera() {}

signals:
    void frameReady(const QImage& frame);
    void failed(const QString& code);
    // The torch or the camera changed.
    void controlsChanged();
};

} // namespace orbvane
