#pragma once

#include "core/util/value_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace orbvane {

class MediaPlayer;

// "h:mm:ss" from one hour on, else "mm:ss".
QString formatPlaybackTime(qint64 ms);

struct AudioSheetView {
    QString title;
    bool ready = false;
    bool failed = false;
    bool playing = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    QString position;
    QString duration;
    friend bool operator==(const AudioSheetView&, const AudioSheetView&) = default;
};

// The audio sheet: opens the file in its own player and plays it once
// ready; closing the sheet before that leaves no player behind.
class AudioSheetModel : public ValueNotifier<AudioSheetView> {
public:
    using PlayerFactory = std::function<std::unique_ptr<MediaPlayer>()>;

    AudioSheetModel(QString path, QString title, PlayerFactory makePlayer, QObject* parent = nullptr);
    ~AudioSheetModel() override;

    QCoro::Task<void> init();
    // Pauses while playing; otherwise plays, from the start when at the end.
    void playPause();
    void seek(qint64 ms);
    // The sheet went away: the player stops and is released.
    void close();

    bool hasPlayer() const { return _player != nullptr; }
    const QString& path() const { return _path; }

private:
    void follow();

    QString _path;
    PlayerFactory _makePlayer;
    std::unique_ptr<MediaPlayer> _player;
    bool _closed = false;
};

} // namespace orbvane
