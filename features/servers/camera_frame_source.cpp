/*
 * Feeds camera pictures to its listener by way of a capture session and a video sink. The session
 * and the sink last as long as the object, while the camera is created by each open and destroyed
 * by stop. The chosen input index survives a stop, so a later start returns to the same position
 * in the device list. A null camera means stopped, and the frame and torch methods rely on that.
 */
#include "features/servers/camera_frame_source.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace orbvane {

CameraFrameSource::CameraFrameSource(QObject* parent)
    : QrFrameSource(parent), _session(std::make_unique<QMediaCaptureSession>()), _sink(std::make_unique<QVideoSink>())
{
    _session->setVideoSink(_sink.get());
    connect(_sink.get(), &QVideoSink::videoFrameChanged, this, &CameraFrameSource::takeFrame);
}

CameraFrameSource::~CameraFrameSource()
{
    // Releases the camera while the session and the sink it is attached to still exist.
    stop();
}

void CameraFrameSource::start()
{
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    if (inputs.isEmpty()) {
        emit failed(QStringLiteral("noCamera"));
        return;
    }
    const int preferred = int(inputs.indexOf(QMediaDevices::defaultVideoInput()));
    // A remembered index wraps if devices were unplugged: index 2 with two inputs left gives 2 % 2
    // = 0. On the first start the default input is used, or index 0 when indexOf answers -1.
    open(_input >= 0 ? _input % int(inputs.size()) : std::max(0, preferred));
}

void CameraFrameSource::open(int input)
{
    // The list is read anew and the index checked against it before stop, so a bad index leaves a
    // running camera alone.
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    if (input < 0 || input >= inputs.size()) {
        emit failed(QStringLiteral("noCamera"));
        return;
    }
    stop();
    _input = input;
    _camera = std::make_unique<QCamera>(inputs.at(input));
    connect(_camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error) {
        if (error != QCamera::NoError)
            emit failed(QStringLiteral("cameraError"));
    });
    _session->setCamera(_camera.get());
    _camera->start();
    emit controlsChanged();
}

void CameraFrameSource::stop()
{
    if (!_camera)
        return;
    _camera->stop();
    // The session only points at the camera, so it is detached before the camera is destroyed.
    _session->setCamera(nullptr);
    _camera.reset();
}

void CameraFrameSource::takeFrame(const QVideoFrame& frame)
{
    // Drops a frame delivered after stop, as well as invalid ones.
    if (!_camera || !frame.isValid())
        return;
    const QImage image = frame.toImage();
    if (!image.isNull())
        emit frameReady(image);
}

bool CameraFrameSource::hasTorch() const
{
    return _camera && _camera->isTorchModeSupported(QCamera::TorchOn);
}

bool CameraFrameSource::isTorchOn() const
{
    return _camera && _camera->torchMode() == QCamera::TorchOn;
}

void CameraFrameSource::setTorchOn(bool on)
{
    if (!hasTorch())
        return;
    _camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
    emit controlsChanged();
}

bool CameraFrameSource::canSwitchCamera() const
{
    return QMediaDevices::videoInputs().size() > 1;
}

void CameraFrameSource::switchCamera()
{
    const qsizetype count = QMediaDevices::videoInputs().size();
    // Wraps around: with three inputs, index 2 goes to (2 + 1) % 3 = 0.
    if (count > 1)
        open(int((_input + 1) % count));
}

} // namespace orbvane
