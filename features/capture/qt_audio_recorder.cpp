/*
 * Records the default microphone into one file at a time and hands the path back once the recorder
 * has stopped. start() builds a fresh session, input and recorder, wires them together and returns
 * once recording has really begun, or throws. stop() needs the recorder that start() left behind
 * and gives no path without one.
 */
#include "features/capture/qt_audio_recorder.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCoroSignal>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>

#include <stdexcept>

namespace orbvane {
namespace {

constexpr int kAudioBitRate = 128000;
constexpr int kAudioSampleRate = 44100;
constexpr int kAudioChannels = 2;
constexpr std::chrono::milliseconds kRecorderAnswer{5000};

} // namespace

QtAudioRecorder::QtAudioRecorder() = default;

QtAudioRecorder::~QtAudioRecorder() = default;

bool QtAudioRecorder::hasMicrophone()
{
    return !QMediaDevices::audioInputs().isEmpty();
}

QCoro::Task<void> QtAudioRecorder::start(QString path)
{
    _session = std::make_unique<QMediaCaptureSession>();
    _input = std::make_unique<QAudioInput>(QMediaDevices::defaultAudioInput());
    _recorder = std::make_unique<QMediaRecorder>();
    // The session only borrows these pointers, so the members must keep the input and the recorder
    // alive while it uses them.
    _session->setAudioInput(_input.get());
    _session->setRecorder(_recorder.get());
    QMediaFormat format(QMediaFormat::Mpeg4Audio);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    _recorder->setMediaFormat(format);
    _recorder->setAudioBitRate(kAudioBitRate);
    _recorder->setAudioSampleRate(kAudioSampleRate);
    _recorder->setAudioChannelCount(kAudioChannels);
    _recorder->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    _recorder->setOutputLocation(QUrl::fromLocalFile(path));
    _recorder->record();
    // record() may take effect later, so the state is checked again after each change. Each wait
    // lasts up to 5 seconds; a wait that ends with no change and no recording throws, with a
    // fallback text when the recorder gives no reason.
    while (_recorder->recorderState() != QMediaRecorder::RecordingState) {
        if (_recorder->error() != QMediaRecorder::NoError)
            throw std::runtime_error(_recorder->errorString().toStdString());
        auto changed = co_await qCoro(_recorder.get(), &QMediaRecorder::recorderStateChanged, kRecorderAnswer);
        if (!changed && _recorder->recorderState() != QMediaRecorder::RecordingState) {
            const QString reason = _recorder->errorString();
            throw std::runtime_error(reason.isEmpty() ? "the recorder did not start" : reason.toStdString());
        }
    }
}

QCoro::Task<std::optional<QString>> QtAudioRecorder::stop()
{
    if (!_recorder)
        co_return std::nullopt;
    if (_recorder->recorderState() != QMediaRecorder::StoppedState) {
        _recorder->stop();
        co_await qCoro(_recorder.get(), &QMediaRecorder::recorderStateChanged, kRecorderAnswer);
    }
    // The recorder may adjust the requested location, so the path is read back instead of being
    // remembered from start().
    const QUrl written = _recorder->actualLocation();
    if (!written.isLocalFile())
        co_return std::nullopt;
    co_return written.toLocalFile();
}

} // namespace orbvane
