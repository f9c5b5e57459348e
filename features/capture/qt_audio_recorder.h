#pragma once

#include "core/capture/audio_recorder.h"

#include <memory>

class QAudioInput;
class QMediaCaptureSession;
class QMediaRecorder;

namespace orbvane {

// The microphone through Qt Multimedia (GStreamer): the default audio input
// into an MPEG-4 audio file with AAC at 128,000 bit/s, 44,100 Hz, stereo.
class QtAudioRecorder : public AudioRecorder {
public:
    QtAudioRecorder();
    ~QtAudioRecorder() override;

    bool hasMicrophone() override;
    QCoro::Task<void> start(QString path) override;
    QCoro::Task<std::optional<QString>> stop() override;

private:
    std::unique_ptr<QMediaCaptureSession> _session;
    std::unique_ptr<QAudioInput> _input;
    std::unique_ptr<QMediaRecorder> _recorder;
};

} // namespace orbvane
