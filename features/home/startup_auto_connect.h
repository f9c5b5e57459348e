#pragma once

#include <QCoroTask>
#include <QString>

namespace orbvane {

class AppContainer;

// The VPN auto-connect the start-up runs before the first frame, when the
// active account's auto-connect switch is on: up to eight attempts, at 0,
// 3, 5, 8, 13, 20, 30 and 60 s after the one before, each checking that
// auto-connect is still wanted and the user did not stop the VPN, then
// connecting to the default server and polling the runner's status six
// times, 2 s apart. The container's "pending" flag is set while it runs
// and cleared on every way out; the "succeeded" flag tells the home
// session that the tunnel came up. Every decision is logged to the runner
// ("appLog", tag "AutoConnect").
//
// Waits come from the container's TimerSource. Lives on the event loop.
class StartupAutoConnect {
public:
    static constexpr qint64 kAttemptDelaySeconds[] = {0, 3, 5, 8, 13, 20, 30, 60};
    static constexpr qint64 kFirstStatusLimitMs = 8000;
    static constexpr int kStatusPolls = 6;
    static constexpr qint64 kStatusPollMs = 2000;

    explicit StartupAutoConnect(AppContainer& app) : _app(app) {}

    // With the switch on: sets the pending flag, so that the home session,
    // which starts with the app, leaves the first connect to start().
    // Returns whether it did.
    bool arm();
    // With the switch on: sets the pending flag and starts run() without
    // waiting; otherwise clears the flag (an earlier arm()'s). Returns
    // whether it started.
    bool start();
    // The attempts; never throws; clears the pending flag at the end.
    QCoro::Task<void> run();

private:
    enum class Outcome { finished, nextAttempt };

    QCoro::Task<void> attempts();
    QCoro::Task<Outcome> attempt(int index, bool* attempted);
    QCoro::Task<Outcome> connectAndPoll(bool* attempted);
    QCoro::Task<bool> pollUntilUp();
    QCoro::Task<void> log(QString message);
    bool autoConnectStillOn();

    AppContainer& _app;
};

} // namespace orbvane
