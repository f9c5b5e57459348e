#pragma once

#include "core/capture/audio_recorder.h"
#include "core/util/value_notifier.h"
#include "l10n/app_localizations.h"

#include <memory>

namespace orbvane {

class CaptureTempFolder;
class TimerHandle;
class TimerSource;

// What the voice recorder dialog shows.
struct VoiceRecorderView {
    // The no-microphone form instead of the recording one.
    bool noMic = false;
    bool starting = true;
    // "…" while starting, then "00:00", "00:01", …
    QString elapsed{};
    QString recording{};
    QString noMicText{};
    QString cancel{};
    QString stopSave{};
    friend bool operator==(const VoiceRecorderView&, const VoiceRecorderView&) = default;
};

// The voice recorder dialog's logic: records from the microphone into the
// run's private folder as soon as it opens, counts the seconds, and either
// hands over the file (stop) or deletes it (cancel).
class VoiceRecorderModel : public ValueNotifier<VoiceRecorderView> {
    Q_OBJECT
public:
    static constexpr qint64 kTickMs = 1000;

    VoiceRecorderModel(std::unique_ptr<AudioRecorder> recorder, CaptureTempFolder& temp, TimerSource& timers,
                       AppLocalizations texts, QObject* parent = nullptr);
    ~VoiceRecorderModel() override;

    // Starts recording; no microphone or any failure shows the
    // no-microphone form.
    QCoro::Task<void> start();
    // The recorded file (the recorder's answer, else the kept path); none
    // before the recording has started.
    QCoro::Task<std::optional<QString>> stop();
    // Stops and deletes the recording.
    QCoro::Task<void> cancel();

private:
    void tick();
    void showNoMic();

    std::unique_ptr<AudioRecorder> _recorder;
    CaptureTempFolder& _temp;
    TimerSource& _timers;
    AppLocalizations _texts;
    std::unique_ptr<TimerHandle> _ticker;
    QString _path;
    qint64 _seconds = 0;
};

} // namespace orbvane
