#pragma once

#include "features/viewers/media_player.h"

#include <QImage>
#include <QSize>

#include <memory>

struct mpv_handle;
struct mpv_render_context;

namespace orbvane {

class MpvLibrary;

// A MediaPlayer over libmpv. Without video it decodes no picture (vo null);
// with video, frames come through libmpv's software renderer (frame()).
// AUDIO_OUTPUT is mpv's "ao" ("null" in tests and tools).
class MpvPlayer : public MediaPlayer {
    Q_OBJECT
public:
    struct Options {
        bool video = false;
        QString audioOutput = QStringLiteral("auto");
    };

    explicit MpvPlayer(Options options, QObject* parent = nullptr);
    ~MpvPlayer() override;

    // False when libmpv could not start (the player then stays empty).
    bool valid() const { return _mpv != nullptr; }

    // Refuses an address that is not http on 127.0.0.1 or [::1]. The player
    // follows no reference inside what it opens (playlists, HLS variants,
    // EDL or CUE entries): a file that is really a playlist could name any
    // address.
    QCoro::Task<bool> open(QString source, bool play) override;
    void play() override;
    void pause() override;
    void seek(qint64 ms) override;
    qint64 positionMs() const override { return _positionMs; }
    qint64 durationMs() const override { return _durationMs; }
    bool playing() const override { return _loaded && !_paused && !_ended; }

    // The current picture drawn at SIZE; null without video.
    QImage frame(QSize size);
    // Whether a decoded picture has come since the source was opened: until
    // then frame() draws only black.
    bool hasFrame() const { return _hasFrame; }

signals:
    void loadFinished(bool opened);
    // A new picture is there to draw.
    void frameReady();

private:
    void drainEvents();
    void takeRenderUpdate();
    void setPaused(bool paused);

    std::unique_ptr<MpvLibrary> _lib;
    mpv_handle* _mpv = nullptr;
    mpv_render_context* _render = nullptr;
    bool _loaded = false;
    bool _paused = true;
    bool _ended = false;
    bool _hasFrame = false;
    qint64 _positionMs = 0;
    qint64 _durationMs = 0;
};

} // namespace orbvane
