#pragma once

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace orbvane {

// The microphone as the voice notes use it: AAC-LC in an MPEG-4 audio file,
// 128,000 bit/s, 44,100 Hz, two channels, no automatic gain, echo
// cancellation or noise suppression. One object per recording.
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;
    // Whether a microphone can be recorded from. This desktop asks no
    // permission: no audio input is the refusal.
    virtual bool hasMicrophone() = 0;
    // Starts writing PATH; throws (with the reason) when it cannot.
    virtual QCoro::Task<void> start(QString path) = 0;
    // Ends the recording; the file it wrote, or none.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
};

using AudioRecorderFactory = std::function<std::unique_ptr<AudioRecorder>()>;

} // namespace orbvane
