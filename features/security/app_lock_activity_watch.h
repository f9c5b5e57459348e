#pragma once

#include <QObject>
#include <QWindow>

#include <memory>

namespace orbvane {

class AppLockController;
class TimerHandle;
class TimerSource;

// What the lock gate does besides showing pages: every 10 seconds it asks
// the controller to check the idle time, and it turns the window's and the
// application's states into locking and activity. Hidden or minimised
// windows and a suspended or hidden application lock at once; an active
// application counts as activity; an inactive one (another app has the
// focus) changes nothing. Lives as long as its gate.
class AppLockActivityWatch : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kCheckIntervalMs = 10000;

    AppLockActivityWatch(AppLockController& controller, TimerSource& timers, QObject* parent = nullptr);
    ~AppLockActivityWatch() override;

    void applicationStateChanged(Qt::ApplicationState state);
    void windowVisibilityChanged(QWindow::Visibility visibility);
    // A press, a wheel turn or a key in the unlocked app.
    void noteInput();

private:
    AppLockController& _controller;
    std::unique_ptr<TimerHandle> _check;
};

} // namespace orbvane
