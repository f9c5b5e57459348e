#pragma once

#include "features/servers/qr_frame_source.h"

#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace orbvane {

// The computer's camera as a frame source (Qt Multimedia): the default
// video input first, switching to the next one in the system's list. No
// video input is the failure "noCamera"; a camera that reports an error,
// "cameraError". stop() releases the camera.
class CameraFrameSource : public QrFrameSource {
    Q_OBJECT
public:
    explicit CameraFrameSource(QObject* parent = nullptr);
    ~CameraFrameSource() override;

    void start() override;
    void stop() override;
    bool hasTorch() const override;
    bool isTorchOn() const override;
    void setTorchOn(bool on) override;
    bool canSwitchCamera() const override;
    void switchCamera() override;

private:
    void open(int input);
    void takeFrame(const QVideoFrame& frame);

    std::unique_ptr<QMediaCaptureSession> _session;
    std::unique_ptr<QVideoSink> _sink;
    std::unique_ptr<QCamera> _camera;
    int _input = -1;
};

} // namespace orbvane
