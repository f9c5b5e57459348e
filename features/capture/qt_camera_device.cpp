/*
 * Runs the default camera: preview frames go out as signals, while pictures and videos are written
 * to paths the caller picks. start() creates the whole Qt Multimedia chain, and the other methods
 * test its pointers, so before start(), after release() or without a camera they refuse instead of
 * crashing. Waits for the device are bounded by one shared timeout.
 */
#include "features/capture/qt_camera_device.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCamera>
#include <QCameraDevice>
#include <QCoroSignal>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <stdexcept>

namespace orbvane {
namespace {

constexpr std::chrono::milliseconds kCameraAnswer{10000};

} // namespace

QtCameraDevice::QtCameraDevice(QObject* parent) : CameraDevice(parent) {}

QtCameraDevice::~QtCameraDevice()
{
    release();
}

void QtCameraDevice::start()
{
    // With no video input nothing is created: takePicture() then returns false, startRecording()
    // throws and stopRecording() returns no path.
    const QCameraDevice input = QMediaDevices::defaultVideoInput();
    if (input.isNull())
        return;
    _session = std::make_unique<QMediaCaptureSession>();
    _sink = std::make_unique<QVideoSink>();
    _camera = std::make_unique<QCamera>(input);
    _images = std::make_unique<QImageCapture>();
    _images->setFileFormat(QImageCapture::JPEG);
    _images->setQuality(QImageCapture::VeryHighQuality);
    _recorder = std::make_unique<QMediaRecorder>();
    QMediaFormat format(QMediaFormat::MPEG4);
    format.setVideoCodec(QMediaFormat::VideoCodec::H264);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    _recorder->setMediaFormat(format);
    _recorder->setQuality(QMediaRecorder::VeryHighQuality);
    // Sound is optional: without an audio input the session gets none and videos are recorded
    // silent.
    if (!QMediaDevices::audioInputs().isEmpty()) {
        _audio = std::make_unique<QAudioInput>(QMediaDevices::defaultAudioInput());
        _session->setAudioInput(_audio.get());
    }
    _session->setCamera(_camera.get());
    _session->setVideoSink(_sink.get());
    _session->setImageCapture(_images.get());
    _session->setRecorder(_recorder.get());
    connect(_sink.get(), &QVideoSink::videoFrameChanged, this, &QtCameraDevice::takeFrame);
    _camera->start();
}

void QtCameraDevice::takeFrame(const QVideoFrame& frame)
{
    // Flips left and right, not top and bottom, so the preview behaves like a mirror. Files are
    // written by the capture and recorder objects and do not pass through here.
    const QImage image = frame.toImage().mirrored(true, false);
    if (image.isNull())
        return;
    // The first frame that converts to an image marks the device ready, and ready() goes out
    // before that frame does.
    if (!_ready) {
        _ready = true;
        emit ready();
    }
    // The parameter hides the signal of the same name, hence this->.
    emit this->frame(image);
}

QCoro::Task<bool> QtCameraDevice::takePicture(QString path)
{
    if (!_images || !_images->isReadyForCapture())
        co_return false;
    const int id = _images->captureToFile(path);
    // imageSaved may report another capture, so the loop goes on until the id matches. If
    // captureToFile() gave 7 and the signal carries 6, it waits again, with a new 10 seconds.
    while (true) {
        auto saved = co_await qCoro(_images.get(), &QImageCapture::imageSaved, kCameraAnswer);
        if (!saved)
            co_return false;
        if (std::get<0>(*saved) == id)
            co_return true;
    }
}

QCoro::Task<void> QtCameraDevice::startRecording(QString path)
{
    if (!_recorder)
        throw std::runtime_error("no camera");
    _recorder->setOutputLocation(QUrl::fromLocalFile(path));
    _recorder->record();
    if (_recorder->recorderState() == QMediaRecorder::RecordingState)
        co_return;
    co_await qCoro(_recorder.get(), &QMediaRecorder::recorderStateChanged, kCameraAnswer);
    if (_recorder->recorderState() != QMediaRecorder::RecordingState)
        throw std::runtime_error(_recorder->errorString().toStdString());
}

QCoro::Task<std::optional<QString>> QtCameraDevice::stopRecording()
{
    if (!_recorder || _recorder->recorderState() == QMediaRecorder::StoppedState)
        co_return std::nullopt;
    _recorder->stop();
    co_await qCoro(_recorder.get(), &QMediaRecorder::recorderStateChanged, kCameraAnswer);
    const QUrl written = _recorder->actualLocation();
    if (!written.isLocalFile())
        co_return std::nullopt;
    co_return written.toLocalFile();
}

void QtCameraDevice::release()
{
    if (_camera)
        _camera->stop();
    // The session goes first because it holds plain pointers to the objects reset after it.
    // Resetting empty pointers does nothing, so the destructor can call this again after an
    // explicit release().
    _session.reset();
    _recorder.reset();
    _images.reset();
    _audio.reset();
    _camera.reset();
    _sink.reset();
    _ready = false;
}

} // namespace orbvane
