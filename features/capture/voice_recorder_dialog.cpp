/*
 * Shows a voice recording in progress and returns the path of the finished file. record() starts
 * the model and opens the overlay; the model's change signal then drives showState(). The stop and
 * cancel buttons wait for the model to end the recording before they call finish(), which gives
 * record() its answer: a path, or no value on cancel.
 */
#include "features/capture/voice_recorder_dialog.h"

#include "core/diagnostics/error_reporter.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/dialog_card.h"
#include "features/widgets/themed_icon.h"
#include "features/widgets/tone_label.h"
#include "theme/color_scheme.h"

#include <QBoxLayout>

namespace orbvane {
namespace {

constexpr int kVoiceMinWidth = 280;
constexpr int kVoiceMaxWidth = 420;
constexpr int kVoiceMargin = 24;
constexpr int kMicSize = 40;

} // namespace

VoiceRecorderDialog::VoiceRecorderDialog(QWidget* anchor, std::unique_ptr<AudioRecorder> recorder,
                                         CaptureTempFolder& temp, TimerSource& timers, const AppLocalizations& texts)
    : ModalOverlay(anchor), _model(std::move(recorder), temp, timers, texts, this),
      _card(new DialogCard(texts.wcVoiceRecord(), this)),
      _mic(new ThemedIcon(AppIcons::Name::Microphone, kMicSize, &ColorScheme::error)),
      _elapsed(new ToneLabel(QString(), TextRole::HeadlineSmall)),
      _caption(new ToneLabel(QString(), TextRole::BodyMedium)),
      _cancel(new AppButton(AppButton::Kind::Text, _model.state().cancel)),
      _stop(new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::Stop), _model.state().stopSave))
{
    setObjectName(QStringLiteral("voiceRecorderDialog"));
    // Leaving is meant to go through the two buttons, as both let the model end the recording
    // first.
    setDismissible(false);
    _cancel->setAccessibleName(_model.state().cancel);
    _stop->setAccessibleName(_model.state().stopSave);
    _mic->setAccessibleName(AppIcons::description(AppIcons::Name::Microphone));
    for (ToneLabel* label : {_elapsed, _caption}) {
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
    }
    QBoxLayout* content = _card->contentLayout();
    content->addWidget(_mic, 0, Qt::AlignHCenter);
    content->addWidget(_elapsed);
    content->addWidget(_caption);
    _card->addButton(_cancel);
    _card->addButton(_stop);
    // A click handler can't wait for a coroutine, so the task runs detached.
    connect(_cancel, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(cancelAndClose()); });
    connect(_stop, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(stopAndClose()); });
    connect(&_model, &NotifierBase::changed, this, &VoiceRecorderDialog::showState);
    showState();
}

// Without a microphone the icon, the time and the stop button are hidden, leaving the explanation
// and cancel. While the recorder is starting, stop is shown but disabled; cancel stays usable.
void VoiceRecorderDialog::showState()
{
    const VoiceRecorderView& view = _model.state();
    _mic->setVisible(!view.noMic);
    _elapsed->setVisible(!view.noMic);
    _elapsed->setText(view.elapsed);
    _caption->setText(view.noMic ? view.noMicText : view.recording);
    _stop->setVisible(!view.noMic);
    _stop->setEnabled(!view.starting);
    // Hidden rows and new texts change the space the card needs, so it is placed again after each
    // update.
    layoutPanel();
}

QCoro::Task<void> VoiceRecorderDialog::stopAndClose()
{
    // The dialog can be destroyed during the wait, and finish() must not run on it then.
    QPointer<VoiceRecorderDialog> self(this);
    try {
        QCoro::Task<std::optional<QString>> stopping = _model.stop();
        const std::optional<QString> path = co_await stopping;
        // If the model gives no path the dialog stays open too, just as after an exception.
        if (self && path)
            finish(*path);
    } catch (const std::exception&) {
        // A failed stop leaves the dialog open.
    }
}

QCoro::Task<void> VoiceRecorderDialog::cancelAndClose()
{
    QPointer<VoiceRecorderDialog> self(this);
    QCoro::Task<void> cancelling = _model.cancel();
    co_await cancelling;
    // Finishing without a path is what tells record() that there is no recording.
    if (self)
        finish();
}

QRect VoiceRecorderDialog::panelRect() const
{
    return _card->geometry();
}

void VoiceRecorderDialog::layoutPanel()
{
    placeCentred(*_card, kVoiceMargin, kVoiceMinWidth, kVoiceMaxWidth);
}

QCoro::Task<std::optional<QString>> VoiceRecorderDialog::record(QPointer<VoiceRecorderDialog> dialog)
{
    if (!dialog)
        co_return std::nullopt;
    // Not awaited, so the dialog can open while the recorder is still starting, which with
    // QtAudioRecorder can take seconds.
    ErrorReporter::runDetached(dialog->_model.start());
    auto answer = ModalOverlay::openAndWait(QPointer<ModalOverlay>(dialog.data()));
    const QVariant result = co_await std::move(answer);
    // An invalid QVariant means the dialog closed without a path, which keeps cancelling distinct
    // from any string result.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

} // namespace orbvane
