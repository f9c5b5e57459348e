#include "features/shell/swipe_velocity.h"

#include <algorithm>

namespace orbvane {

void SwipeVelocity::start(qint64 ms, QPointF position)
{
    _samples = {{ms, position}};
}

void SwipeVelocity::move(qint64 ms, QPointF position)
{
    if (_samples.isEmpty())
        return;
    _samples.append({ms, position});
    // Only the window before the latest sample is ever read; the first
    // sample stays for distance().
    while (_samples.size() > 2 && _samples[1].ms < ms - kWindowMs)
        _samples.remove(1);
}

std::optional<double> SwipeVelocity::end(qint64 ms, QPointF position)
{
    if (_samples.isEmpty())
        return std::nullopt;
    move(ms, position);
    const Sample last = _samples.last();
    // The oldest sample inside the window; the drag's first sample counts
    // when the whole drag was shorter than the window.
    const auto oldest = std::find_if(_samples.cbegin(), _samples.cend(),
                                     [&](const Sample& sample) { return sample.ms >= last.ms - kWindowMs; });
    if (oldest == _samples.cend() - 1)
        return 0.0; // the pointer rested longer than the window before the lift
    const qint64 elapsed = std::max<qint64>(last.ms - oldest->ms, 1);
    return (last.position.x() - oldest->position.x()) * 1000.0 / static_cast<double>(elapsed);
}

QPointF SwipeVelocity::distance() const
{
    return _samples.isEmpty() ? QPointF() : _samples.last().position - _samples.first().position;
}

} // namespace orbvane
