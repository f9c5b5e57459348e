/*
 * Fires timers from a clock set by hand. Starting a timer records an entry with its due time;
 * advance() then takes the earliest due entry, sets the clock to it and runs its callback, until
 * none is due. The handle owns the entry and the source keeps only weak pointers, so dropping the
 * handle ends the timer. Both sides read and clear the same active flag.
 */
#include "core/util/manual_timer_source.h"

#include <algorithm>

namespace orbvane {

struct ManualTimerSource::Entry {
    qint64 dueMs = 0;
    qint64 intervalMs = 0;
    bool periodic = false;
    bool active = true;
    std::function<void()> callback;
};

namespace {

class ManualTimerHandle : public TimerHandle {
public:
    explicit ManualTimerHandle(std::shared_ptr<ManualTimerSource::Entry> entry) : _entry(std::move(entry)) {}
    ~ManualTimerHandle() override { cancel(); }
    void cancel() override { _entry->active = false; }
    bool isActive() const override { return _entry->active; }

private:
    std::shared_ptr<ManualTimerSource::Entry> _entry;
};

} // namespace

std::unique_ptr<TimerHandle> ManualTimerSource::oneShot(qint64 delayMs, std::function<void()> callback)
{
    return add(delayMs, false, std::move(callback));
}

std::unique_ptr<TimerHandle> ManualTimerSource::periodic(qint64 intervalMs, std::function<void()> callback)
{
    return add(intervalMs, true, std::move(callback));
}

std::unique_ptr<TimerHandle> ManualTimerSource::add(qint64 ms, bool periodic, std::function<void()> callback)
{
    // The interval is at least 1 ms: a periodic timer of 0 would stay due at the same moment and
    // advance() would never end.
    auto entry = std::make_shared<Entry>(Entry{
        .dueMs = _clock.nowMs() + ms,
        .intervalMs = std::max<qint64>(ms, 1),
        .periodic = periodic,
        .active = true,
        .callback = std::move(callback),
    });
    std::erase_if(_entries, [](const std::weak_ptr<Entry>& e) { return e.expired(); });
    _entries.push_back(entry);
    return std::make_unique<ManualTimerHandle>(entry);
}

std::shared_ptr<ManualTimerSource::Entry> ManualTimerSource::nextDue(qint64 until) const
{
    std::shared_ptr<Entry> best;
    for (const auto& weak : _entries) {
        auto entry = weak.lock();
        // The strict comparison lets the timer started first win when two fall due together.
        if (entry && entry->active && entry->dueMs <= until && (!best || entry->dueMs < best->dueMs))
            best = entry;
    }
    return best;
}

void ManualTimerSource::advance(qint64 ms)
{
    const qint64 until = _clock.nowMs() + ms;
    // Searched afresh each round, so timers a callback starts or cancels count at once. A periodic
    // 10 ms timer under advance(25) fires at 10 and 20, and the clock ends at 25.
    while (auto entry = nextDue(until)) {
        _clock.set(entry->dueMs);
        // Settled before the callback runs, so a one-shot timer already reads as inactive inside
        // it and a periodic one can cancel itself.
        if (entry->periodic)
            entry->dueMs += entry->intervalMs;
        else
            entry->active = false;
        const auto callback = entry->callback;
        callback();
    }
    _clock.set(until);
}

std::vector<qint64> ManualTimerSource::pendingDelays() const
{
    std::vector<std::pair<qint64, qint64>> due;
    for (const auto& weak : _entries) {
        const auto entry = weak.lock();
        if (entry && entry->active)
            due.emplace_back(entry->dueMs, entry->dueMs - _clock.nowMs());
    }
    std::sort(due.begin(), due.end());
    std::vector<qint64> delays;
    for (const auto& [at, delay] : due)
        delays.push_back(delay);
    return delays;
}

} // namespace orbvane
