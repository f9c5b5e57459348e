#pragma once

#include "features/update/update_progress_model.h"
#include "features/widgets/modal_overlay.h"
#include "l10n/app_localizations.h"

class QLabel;

namespace orbvane {

class AppButton;
class DialogCard;
class LinearProgress;
class TimerSource;
class VpnPlatformChannel;

// The update progress dialog: follows the runner's download and
// installation through UpdateProgressModel and shows its state (title, a
// bar, a line of text, one focused button). A tap beside it does not close
// it; the button (Hide, or OK at the end) does, and so does the model 800 ms
// after "done" or "error". Hiding it leaves the download running.
class UpdateProgressDialog : public ModalOverlay {
    Q_OBJECT
public:
    UpdateProgressDialog(QWidget* anchor, VpnPlatformChannel& channel, TimerSource& timers, AppLocalizations l10n);

    UpdateProgressModel& model() { return _model; }
    AppButton* button() const { return _button; }
    LinearProgress* progressBar() const { return _progress; }
    QLabel* textLabel() const { return _text; }
    QLabel* titleLabel() const { return _title; }

protected:
    QRect panelRect() const override;
    void layoutPanel() override;

private:
    void showState();

    AppLocalizations _l10n;
    UpdateProgressModel _model;
    DialogCard* _card;
    QLabel* _title;
    LinearProgress* _progress;
    QLabel* _text;
    AppButton* _button;
};

// Opens the dialog over the window of `anchor`; completes when it closes.
QCoro::Task<> showUpdateProgress(QWidget* anchor, VpnPlatformChannel& channel, TimerSource& timers,
                                 AppLocalizations l10n);

} // namespace orbvane
