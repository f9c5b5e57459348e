/*
 * Drives one player for one audio file and turns its state into an AudioSheetView for display.
 * init() opens the file and hands the player to the model only if the sheet is still there; from
 * then on each change signal runs follow(), which publishes a fresh view. playPause and seek act
 * on the player and do nothing until it has been handed over. close() is final, as nothing resets
 * its flag.
 */
#include "features/viewers/audio_sheet_model.h"

#include "features/viewers/media_player.h"

#include <QPointer>

namespace orbvane {

// Rounds down to whole seconds and shows negative times as zero. 3,725,999 ms is 3725 s, so 1 h, 2
// min and 5 s: "1:02:05"; 65,000 ms gives "01:05".
QString formatPlaybackTime(qint64 ms)
{
    const qint64 total = std::max<qint64>(0, ms / 1000);
    const qint64 hours = total / 3600;
    const qint64 minutes = total / 60 % 60;
    const qint64 seconds = total % 60;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(two(minutes), two(seconds));
    return QStringLiteral("%1:%2").arg(two(minutes), two(seconds));
}

AudioSheetModel::AudioSheetModel(QString path, QString title, PlayerFactory makePlayer, QObject* parent)
    : ValueNotifier<AudioSheetView>({}, parent), _path(std::move(path)), _makePlayer(std::move(makePlayer))
{
    AudioSheetView view;
    view.title = std::move(title);
    view.position = formatPlaybackTime(0);
    view.duration = formatPlaybackTime(0);
    publish(std::move(view));
}

// Defined here because the header only forward-declares MediaPlayer, and destroying the unique_ptr
// needs the full type.
AudioSheetModel::~AudioSheetModel() = default;

QCoro::Task<void> AudioSheetModel::init()
{
    QPointer<AudioSheetModel> self(this);
    std::unique_ptr<MediaPlayer> player = _makePlayer();
    MediaPlayer* raw = player.get();
    // While opening the player belongs to this coroutine: a sheet closed
    // meanwhile never sees it.
    bool opened = false;
    try {
        // Opened without playing, so no sound starts for a sheet that has closed in the meantime.
        auto opening = raw->open(_path, false);
        opened = co_await std::move(opening);
    } catch (const std::exception&) {
        opened = false;
    }
    // The pointer is tested first because _closed lives in the model. Returning here destroys the
    // local player.
    if (!self || _closed)
        co_return;
    if (!opened) {
        AudioSheetView view = state();
        view.failed = true;
        publish(std::move(view));
        co_return;
    }
    _player = std::move(player);
    connect(raw, &MediaPlayer::changed, this, &AudioSheetModel::follow);
    // Starting from the current state keeps the title and times already published.
    AudioSheetView view = state();
    view.ready = true;
    publish(std::move(view));
    _player->play();
    // Picks up what the player already knew before the connection was made, such as a duration
    // found while opening.
    follow();
}

void AudioSheetModel::follow()
{
    if (!_player)
        return;
    AudioSheetView view = state();
    view.playing = _player->playing();
    view.durationMs = std::max<qint64>(0, _player->durationMs());
    // While the duration is unknown, and so 0, the position stays 0 too. A player at 180,250 ms of
    // 180,000 is shown at 180,000, "03:00".
    view.positionMs = std::clamp<qint64>(_player->positionMs(), 0, std::max<qint64>(view.durationMs, 0));
    view.position = formatPlaybackTime(view.positionMs);
    view.duration = formatPlaybackTime(view.durationMs);
    if (view != state())
        publish(std::move(view));
}

void AudioSheetModel::playPause()
{
    if (!_player)
        return;
    if (_player->playing()) {
        _player->pause();
        return;
    }
    const qint64 duration = _player->durationMs();
    // The test for a positive duration matters: with an unknown duration of 0, any position would
    // count as the end and resuming would rewind.
    if (duration > 0 && _player->positionMs() >= duration)
        _player->seek(0);
    _player->play();
}

void AudioSheetModel::seek(qint64 ms)
{
    if (_player)
        _player->seek(ms);
}

void AudioSheetModel::close()
{
    // Set even when there is no player yet, since this is how an init() still waiting learns that
    // its player is unwanted.
    _closed = true;
    if (_player)
        _player->pause();
    _player.reset();
}

} // namespace orbvane
