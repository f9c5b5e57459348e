#pragma once

#include <QList>
#include <QPointF>

#include <optional>

namespace orbvane {

// The horizontal speed a drag has as it ends: what the pointer covered in
// the last kWindowMs before it was lifted, so a drag that crept along and
// flicked at the end counts as a flick, and one that stopped before the
// lift counts as still. Times are in milliseconds of any monotonic clock.
class SwipeVelocity {
public:
    static constexpr qint64 kWindowMs = 100;

    void start(qint64 ms, QPointF position);
    void move(qint64 ms, QPointF position);
    // The drag's end velocity along x in logical pixels per second
    // (positive: rightwards); none when no drag was started.
    std::optional<double> end(qint64 ms, QPointF position);
    // How far the whole drag went.
    QPointF distance() const;

private:
    struct Sample {
        qint64 ms;
        QPointF position;
    };
    QList<Sample> _samples;
};

} // namespace orbvane
