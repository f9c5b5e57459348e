/*
 * Feeds the lock controller with time, window and application events; it holds no lock state
 * itself, and the controller decides whether a call changes anything.
 */
#include "features/security/app_lock_activity_watch.h"

#include "core/util/timer_source.h"
#include "features/security/app_lock_controller.h"

namespace orbvane {

// The timer's callback refers to the controller directly, so the controller must outlive the
// timer.
AppLockActivityWatch::AppLockActivityWatch(AppLockController& controller, TimerSource& timers, QObject* parent)
    : QObject(parent), _controller(controller),
      _check(timers.periodic(kCheckIntervalMs, [&controller] { controller.checkInactivity(); }))
{
}

// Defined here because the header only forward-declares TimerHandle, and unique_ptr needs the
// complete type to delete it.
AppLockActivityWatch::~AppLockActivityWatch() = default;

void AppLockActivityWatch::applicationStateChanged(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationSuspended:
    case Qt::ApplicationHidden:
        _controller.lock();
        break;
    case Qt::ApplicationActive:
        _controller.noteActivity();
        break;
    case Qt::ApplicationInactive:
        break;
    }
}

void AppLockActivityWatch::windowVisibilityChanged(QWindow::Visibility visibility)
{
    if (visibility == QWindow::Hidden || visibility == QWindow::Minimized)
        _controller.lock();
}

void AppLockActivityWatch::noteInput()
{
    _controller.noteActivity();
}

} // namespace orbvane
