#pragma once

#include "features/screens/page_work.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

class QLabel;
class QSlider;
class QStackedWidget;

namespace orbvane {

struct ScreenContext;
class AppIconButton;
class AudioSheetModel;

// The audio sheet's content: title and share, then the player's controls
// once the file is ready, or the failure line. Owns its model (and so the
// player): when the sheet goes, playback goes with it.
class AudioPlayerSheet : public QWidget, public PageWork {
    Q_OBJECT
public:
    AudioPlayerSheet(const ScreenContext& context, const QString& path, const QString& title,
                     std::unique_ptr<AudioSheetModel> model = {}, QWidget* parent = nullptr);
    ~AudioPlayerSheet() override;

    AudioSheetModel& model() { return *_model; }
    // Until the file is ready or failed.
    bool pageWorkPending() const override;

private:
    void showState();

    std::unique_ptr<AudioSheetModel> _model;
    QStackedWidget* _body;
    AppIconButton* _playPause;
    QSlider* _position;
    QLabel* _positionText;
    QLabel* _durationText;
    std::pair<QString, QString> _playPauseTexts;
};

// Shows the audio sheet for the local file PATH over ANCHOR's window and
// completes when it closes.
QCoro::Task<void> showAudioPlayer(ScreenContext context, QWidget* anchor, QString path, QString title);

} // namespace orbvane
