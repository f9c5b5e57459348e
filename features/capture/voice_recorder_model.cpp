/*
 * Runs one microphone recording from its start to a kept or a deleted file, publishing the view as
 * it goes. start() has to finish first: it clears the starting flag, without which stop() answers
 * none and leaves the recorder alone. stop() and cancel() both move the recorder into a local, so
 * it stays alive in the coroutine while its own stop is awaited.
 */
#include "features/capture/voice_recorder_model.h"

#include "core/capture/capture_names.h"
#include "core/capture/capture_temp_folder.h"
#include "core/util/timer_source.h"

#include <QFile>

#include <exception>

namespace orbvane {

VoiceRecorderModel::VoiceRecorderModel(std::unique_ptr<AudioRecorder> recorder, CaptureTempFolder& temp,
                                       TimerSource& timers, AppLocalizations texts, QObject* parent)
    : ValueNotifier<VoiceRecorderView>({}, parent), _recorder(std::move(recorder)), _temp(temp), _timers(timers),
      _texts(std::move(texts))
{
    publish(VoiceRecorderView{.elapsed = QStringLiteral("…"),
                              .recording = _texts.wcVoiceRecording(),
                              .noMicText = _texts.wcVoiceNoMic(),
                              .cancel = _texts.wcCancel(),
                              .stopSave = _texts.wcVoiceStopSave()});
}

// Defaulted here because the header only forward-declares TimerHandle, and destroying a unique_ptr
// needs the complete type.
VoiceRecorderModel::~VoiceRecorderModel() = default;

QCoro::Task<void> VoiceRecorderModel::start()
{
    try {
        if (!_recorder || !_recorder->hasMicrophone()) {
            showNoMic();
            co_return;
        }
        const QString path = _temp.newFile(QStringLiteral("m4a"));
        if (path.isEmpty()) {
            showNoMic();
            co_return;
        }
        QCoro::Task<void> starting = _recorder->start(path);
        co_await starting;
        // Kept only once the recorder has started; while it is empty, cancel() has nothing to
        // remove.
        _path = path;
        _ticker = _timers.periodic(kTickMs, [this] { tick(); });
        // Changing a copy of the current state keeps the texts the constructor put there.
        VoiceRecorderView view = state();
        view.starting = false;
        view.elapsed = formatElapsed(0);
        publish(view);
    } catch (const std::exception&) {
        showNoMic();
    }
}

void VoiceRecorderModel::tick()
{
    // Counts ticks instead of reading a clock: with one tick every 1000 ms, the third makes
    // _seconds 3.
    ++_seconds;
    VoiceRecorderView view = state();
    view.elapsed = formatElapsed(_seconds);
    publish(view);
}

void VoiceRecorderModel::showNoMic()
{
    _ticker.reset();
    VoiceRecorderView view = state();
    view.noMic = true;
    publish(view);
}

QCoro::Task<std::optional<QString>> VoiceRecorderModel::stop()
{
    if (state().starting || state().noMic)
        co_return std::nullopt;
    _ticker.reset();
    std::unique_ptr<AudioRecorder> recorder = std::move(_recorder);
    QCoro::Task<std::optional<QString>> stopping = recorder->stop();
    const std::optional<QString> written = co_await stopping;
    // An empty answer from the recorder counts as no answer.
    co_return written && !written->isEmpty() ? *written : _path;
}

QCoro::Task<void> VoiceRecorderModel::cancel()
{
    _ticker.reset();
    // A moved-from unique_ptr is null, so a repeated cancel skips the recorder and goes straight
    // to the file.
    if (std::unique_ptr<AudioRecorder> recorder = std::move(_recorder)) {
        try {
            QCoro::Task<std::optional<QString>> stopping = recorder->stop();
            co_await stopping;
        } catch (const std::exception&) {
            // The file goes below either way.
        }
    }
    if (!_path.isEmpty())
        QFile::remove(_path);
}

} // namespace orbvane
