#pragma once

#include <QtGlobal>

#include <atomic>

namespace orbvane {

// The source of "now" for logic that tests and the devtool drive with a
// fixed time. Milliseconds since the Unix epoch.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0;
};

class SystemClock : public Clock {
public:
    qint64 nowMs() const override;
};

// A clock that stands still until moved.
class ManualClock : public Clock {
public:
    explicit ManualClock(qint64 nowMs = 0) : _now(nowMs) {}
    qint64 nowMs() const override { return _now.load(); }
    void set(qint64 nowMs) { _now.store(nowMs); }
    void advance(qint64 ms) { _now.fetch_add(ms); }

private:
    std::atomic<qint64> _now;
};

} // namespace orbvane
