#pragma once

#include "runner/quit_signals.h"

#include <QByteArray>
#include <QEventLoop>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace orbvane::devtool {

// The event loop of a command that runs until it is stopped: SIGTERM,
// SIGINT or stop() ends it. Make it before the command starts its work: a
// signal that comes during start-up is remembered, and run() then returns
// at once instead of waiting for a second one.
class UntilStopped {
public:
    UntilStopped();
    ~UntilStopped();
    UntilStopped(const UntilStopped&) = delete;
    UntilStopped& operator=(const UntilStopped&) = delete;

    // Runs the event loop until a stop, unless one came already.
    void run();
    void stop();
    // Hands each line of standard input to ON_LINE as it comes, and calls
    // ON_END once the input ends.
    void readInputLines(std::function<void(const QString&)> onLine, std::function<void()> onEnd);

private:
    void readInput();

    QEventLoop _loop;
    bool _stopped = false;
    QuitSignals _signals;
    std::unique_ptr<QSocketNotifier> _input;
    QByteArray _buffered;
    std::function<void(const QString&)> _onLine;
    std::function<void()> _onEnd;
};

} // namespace orbvane::devtool
