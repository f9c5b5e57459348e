/*
 * Plays a video in a widget with a play button and a position slider. The constructor wires the
 * player, the picture and the controls together and then starts openSource, which reports back
 * through openFinished. From then on the player drives the display: a new frame repaints the
 * picture, and a change of state runs showState. The controls act on the player and wait for its
 * change signal rather than updating themselves.
 */
#include "features/viewers/video_player_view.h"

#include "core/diagnostics/error_reporter.h"
#include "features/viewers/mpv_player.h"
#include "features/viewers/viewer_palette.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>

namespace orbvane {
namespace {

// Draws the player's current frame, fitted inside, on the viewer's black.
class VideoPicture : public QWidget {
public:
    // Borrows the player, which the view owns. A new frame only asks for a repaint; paintEvent
    // then fetches the frame.
    VideoPicture(MpvPlayer& player, QWidget* parent) : QWidget(parent), _player(player)
    {
        // Promises Qt that paintEvent covers the whole widget, so the fill there has to run even
        // when there is no frame yet.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName(QStringLiteral("video-picture"));
        connect(&player, &MpvPlayer::frameReady, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), viewerBackground(ThemeScope::of(this)));
        // The frame is asked for in device pixels: 400 x 300 at ratio 2 asks for 800 x 600.
        // Setting the ratio on the image afterwards draws it at 400 x 300 again, without scaling.
        const QSize pixels = size() * devicePixelRatioF();
        QImage frame = _player.frame(pixels);
        if (frame.isNull())
            return;
        frame.setDevicePixelRatio(devicePixelRatioF());
        painter.drawImage(QPointF(0, 0), frame);
    }

private:
    MpvPlayer& _player;
};

// The view may be gone by the time the source has opened, so it is held by QPointer and checked
// after the wait. The player goes with the view and is used only before the wait.
QCoro::Task<void> openSource(QPointer<VideoPlayerView> view, MpvPlayer* player, QString source, bool play)
{
    auto opening = player->open(std::move(source), play);
    const bool opened = co_await std::move(opening);
    if (view)
        emit view->openFinished(opened);
}

} // namespace

// The header declares _player before _picture, and that order matters: members are initialised in
// it, and the picture takes a reference to the player.
VideoPlayerView::VideoPlayerView(const QString& source, bool play, const AppLocalizations& texts, QWidget* parent)
    : QWidget(parent), _player(std::make_unique<MpvPlayer>(MpvPlayer::Options{true})), _play(play),
      _picture(new VideoPicture(*_player, this)),
      _playPause(new AppIconButton(AppIcons::icon(AppIcons::Name::Play), texts.viewerPlay(), this)),
      _position(new QSlider(Qt::Horizontal, this)), _playPauseTexts(texts.viewerPlay(), texts.viewerPause())
{
    setAccessibleName(texts.viewerVideo());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_picture, 1);
    // Playback runs left to right in every language: time is not mirrored.
    auto* bar = new QWidget(this);
    bar->setLayoutDirection(Qt::LeftToRight);
    auto* controls = new QHBoxLayout(bar);
    controls->setContentsMargins(8, 4, 8, 4);
    controls->addWidget(_playPause);
    controls->addWidget(_position, 1);
    _position->setAccessibleName(texts.viewerPosition());
    column->addWidget(bar);
    connect(_playPause, &AppIconButton::clicked, this, [this] {
        if (_player->playing())
            _player->pause();
        else
            _player->play();
    });
    // sliderMoved comes only from the user's dragging, so the positions set by showState do not
    // cause seeks.
    connect(_position, &QSlider::sliderMoved, this, [this](int ms) { _player->seek(ms); });
    connect(_player.get(), &MediaPlayer::changed, this, &VideoPlayerView::showState);
    connect(this, &VideoPlayerView::openFinished, this, [this](bool opened) {
        _opened = opened;
        _finished = true;
    });
    connect(_player.get(), &MpvPlayer::frameReady, this, [this] { _framed = true; });
    showState();
    // Started last, so that an open which answers at once still finds its connections in place.
    ErrorReporter::runDetached(openSource(this, _player.get(), source, play));
}

// Defined here because the header only declares MpvPlayer, and unique_ptr needs the whole type to
// delete it.
VideoPlayerView::~VideoPlayerView() = default;

void VideoPlayerView::setPlaying(bool play)
{
    // _play holds the last flag given here, not the player's state, and the button does not change
    // it. After the user pauses with the button, another setPlaying(true) leaves the video paused.
    if (play == _play)
        return;
    _play = play;
    if (play)
        _player->play();
    else
        _player->pause();
}

void VideoPlayerView::showState()
{
    const bool playing = _player->playing();
    _playPause->setIcon(AppIcons::icon(playing ? AppIcons::Name::Pause : AppIcons::Name::Play));
    _playPause->setToolTip(playing ? _playPauseTexts.second : _playPauseTexts.first);
    const QSignalBlocker quiet(_position);
    // The maximum is at least 1, so the slider has a range while the length is still 0.
    _position->setMaximum(int(std::max<qint64>(1, _player->durationMs())));
    // While the user holds the handle, playback must not pull it away.
    if (!_position->isSliderDown())
        _position->setValue(int(_player->positionMs()));
}

void VideoPlayerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), viewerBackground(ThemeScope::of(this)));
}

} // namespace orbvane
