#pragma once

#include "core/capture/audio_recorder.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace orbvane {

class CaptureTempFolder;
class Clock;
class Executors;

// The voice button's recorder: one recording at a time for the whole app,
// into the run's private folder, saved into ROOT/#notes on stop under the
// capture name of the stop's moment.
class VoiceNoteRecorder {
public:
    VoiceNoteRecorder(AudioRecorderFactory recorders, CaptureTempFolder& temp, const Clock& clock,
                      Executors& executors);
    ~VoiceNoteRecorder();

    // True when recording (also when it already was). lastError() is "mic"
    // without a microphone, else the start's failure, "" on success.
    QCoro::Task<bool> start(QString slotId);
    // The saved file's path; none when nothing was recording, the recording
    // is missing or empty, or it could not be stored (the temporary file then
    // stays).
    QCoro::Task<std::optional<QString>> stopAndSave(QString root);

    bool recording() const { return _recorder != nullptr; }
    // The slot that started the running recording.
    const QString& slot() const { return _slot; }
    const QString& lastError() const { return _lastError; }

private:
    AudioRecorderFactory _recorders;
    CaptureTempFolder& _temp;
    const Clock& _clock;
    Executors& _executors;
    std::unique_ptr<AudioRecorder> _recorder;
    QString _path;
    QString _slot;
    QString _lastError;
};

} // namespace orbvane
