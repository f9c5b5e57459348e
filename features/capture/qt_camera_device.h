#pragma once

#include "features/capture/camera_device.h"

#include <memory>

class QAudioInput;
class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QMediaRecorder;
class QVideoFrame;
class QVideoSink;

namespace orbvane {

// The default camera through Qt Multimedia: preview frames from a video
// sink, JPEG pictures at the highest quality, MP4 videos with sound. No
// video input: never ready.
class QtCameraDevice : public CameraDevice {
    Q_OBJECT
public:
    explicit QtCameraDevice(QObject* parent = nullptr);
    ~QtCameraDevice() override;

    void start() override;
    bool isReady() const override { return _ready; }
    QCoro::Task<bool> takePicture(QString path) override;
    QCoro::Task<void> startRecording(QString path) override;
    QCoro::Task<std::optional<QString>> stopRecording() override;
    void release() override;

private:
    void takeFrame(const QVideoFrame& frame);

    std::unique_ptr<QMediaCaptureSession> _session;
    std::unique_ptr<QVideoSink> _sink;
    std::unique_ptr<QCamera> _camera;
    std::unique_ptr<QImageCapture> _images;
    std::unique_ptr<QMediaRecorder> _recorder;
    std::unique_ptr<QAudioInput> _audio;
    bool _ready = false;
};

} // namespace orbvane
