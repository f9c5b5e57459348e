#pragma once

#include "features/capture/voice_recorder_model.h"
#include "features/widgets/modal_overlay.h"

#include <QCoroTask>

#include <optional>

namespace orbvane {

class AppButton;
class DialogCard;
class ToneLabel;
class ThemedIcon;
class CaptureTempFolder;
class TimerSource;

// The voice recorder dialog: records while open (a tap outside does not
// close it); "Stop and save" ends with the recorded temporary file, Cancel
// deletes it. Without a microphone it says so, with Cancel only.
class VoiceRecorderDialog : public ModalOverlay {
    Q_OBJECT
public:
    VoiceRecorderDialog(QWidget* anchor, std::unique_ptr<AudioRecorder> recorder, CaptureTempFolder& temp,
                        TimerSource& timers, const AppLocalizations& texts);

    VoiceRecorderModel& model() { return _model; }
    AppButton* stopButton() const { return _stop; }
    AppButton* cancelButton() const { return _cancel; }

    // Opens the dialog, starts recording, and completes with the file or
    // none.
    static QCoro::Task<std::optional<QString>> record(QPointer<VoiceRecorderDialog> dialog);

protected:
    QRect panelRect() const override;
    void layoutPanel() override;

private:
    void showState();
    QCoro::Task<void> stopAndClose();
    QCoro::Task<void> cancelAndClose();

    VoiceRecorderModel _model;
    DialogCard* _card;
    ThemedIcon* _mic;
    ToneLabel* _elapsed;
    ToneLabel* _caption;
    AppButton* _cancel;
    AppButton* _stop;
};

} // namespace orbvane
