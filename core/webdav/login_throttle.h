#pragma once

#include <QCoroTask>
#include <QHash>
#include <QHostAddress>

#include <deque>

namespace orbvane {

class Clock;
class TimerSource;

// Slows password guessing against the file server: once an address has
// failed kFreeFailures logins within kWindowMs, every further refusal to it
// waits kDelayMs. Correct logins never come here and never wait.
class LoginThrottle {
public:
    LoginThrottle(const Clock& clock, TimerSource& timers);

    // A login with credentials from `address` failed.
    void noteFailure(const QHostAddress& address);
    // Whether refusals to `address` are held back now.
    bool throttled(const QHostAddress& address) const;
    // Waits before a refusal to `address` when it is throttled.
    QCoro::Task<void> holdRefusal(QHostAddress address);

    static constexpr int kFreeFailures = 10;
    static constexpr qint64 kWindowMs = 60000;
    static constexpr qint64 kDelayMs = 1000;

private:
    void forgetOld(qint64 nowMs);

    const Clock& _clock;
    TimerSource& _timers;
    QHash<QHostAddress, std::deque<qint64>> _failures;
};

} // namespace orbvane
