#pragma once

#include <QCoroTask>
#include <QHash>
#include <QHostAddress>

#include <deque>

namespace orbvane {

class Clock;
class TimerSource;

// Slows password guessing against the file server, from one address and
// from many. Correct logins never come here and never wait.
//
// One address: once it has failed kFreeFailures logins within kWindowMs,
// its refusals go out one at a time, each kDelayMs after the one before,
// and while kMaxWaitingRefusals of them wait, a further request from it is
// turned away before its credentials are looked at (so parallel guesses
// learn nothing faster, and hold no more than a few connections).
//
// All addresses together: past kFreeFailuresOverall failures within the
// window, refusals of failed logins go out one at a time across all
// addresses, each waiting a delay that doubles with every further
// kFreeFailuresOverall failures, up to kMaxDelayMs.
class LoginThrottle {
public:
    LoginThrottle(const Clock& clock, TimerSource& timers);

    // A login with credentials from `address` failed.
    void noteFailure(const QHostAddress& address);
    // Whether refusals to `address` are held back now.
    bool throttled(const QHostAddress& address) const;
    // Whether `address` has all the waiting refusals it may have.
    bool saturated(const QHostAddress& address) const;
    // The wait of a refusal of a failed login from anywhere now (0 within
    // the overall budget).
    qint64 overallDelayMs() const;
    // Waits before a refusal to `address` when it is throttled, or when
    // `failedLogin` and the overall budget is spent.
    QCoro::Task<void> holdRefusal(QHostAddress address, bool failedLogin);

    static constexpr int kFreeFailures = 10;
    static constexpr qint64 kWindowMs = 60000;
    static constexpr qint64 kDelayMs = 1000;
    static constexpr int kMaxWaitingRefusals = 4;
    static constexpr int kFreeFailuresOverall = 50;
    static constexpr qint64 kMaxDelayMs = 30000;

private:
    void forgetOld(qint64 nowMs);
    // The time the next refusal of an address (or of all) may go out at,
    // booked for this one.
    static qint64 bookTurn(qint64& nextTurnMs, qint64 nowMs, qint64 delayMs);

    const Clock& _clock;
    TimerSource& _timers;
    QHash<QHostAddress, std::deque<qint64>> _failures;
    std::deque<qint64> _allFailures;
    QHash<QHostAddress, qint64> _nextTurn;
    qint64 _nextOverallTurn = 0;
    QHash<QHostAddress, int> _waiting;
};

} // namespace orbvane
