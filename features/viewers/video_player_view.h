#pragma once

#include "features/screens/page_work.h"

#include <QWidget>

#include <memory>

class QSlider;

namespace orbvane {

class AppIconButton;
class AppLocalizations;
class MpvPlayer;

// A video with its controls (play/pause, position): the picture fitted
// inside on black. Opens its source once; a source that does not open
// stays black. The player goes with the view.
class VideoPlayerView : public QWidget, public PageWork {
    Q_OBJECT
public:
    // SOURCE is a local path or a loopback address of the media proxy (see
    // MpvPlayer::open).
    VideoPlayerView(const QString& source, bool play, const AppLocalizations& texts, QWidget* parent = nullptr);
    ~VideoPlayerView() override;

    // Plays or pauses without opening the source again; the same flag
    // twice does nothing.
    void setPlaying(bool play);
    bool opened() const { return _opened; }
    // Until the source opened and showed its first picture, or failed.
    bool pageWorkPending() const override { return !_finished || (_opened && !_framed); }
    MpvPlayer& player() { return *_player; }

signals:
    void openFinished(bool opened);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showState();

    std::unique_ptr<MpvPlayer> _player;
    bool _play = false;
    bool _opened = false;
    bool _finished = false;
    bool _framed = false;
    QWidget* _picture;
    AppIconButton* _playPause;
    QSlider* _position;
    std::pair<QString, QString> _playPauseTexts;
};

} // namespace orbvane
