#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace orbvane {

// A player for one media source: opened once, then played, paused and
// sought. changed() follows every change of position, duration or playing.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens a local path or an address on this computer's loopback (the
    // media proxy, which adds any credentials upstream: a player is never
    // given one); answers whether it opened. Plays at once when PLAY.
    virtual QCoro::Task<bool> open(QString source, bool play) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 ms) = 0;

    virtual qint64 positionMs() const = 0;
    virtual qint64 durationMs() const = 0;
    virtual bool playing() const = 0;

signals:
    void changed();
};

} // namespace orbvane
