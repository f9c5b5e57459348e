#pragma once

#include <QObject>

#include <coroutine>

namespace orbvane {

// One coroutine waits here until the owner wakes it. The wake is delivered
// through the event loop, never from inside the caller's stack, so code that
// wakes a waiter need not expect to be re-entered. A wake with nobody waiting
// is remembered until the next wait.
class WakeSignal {
public:
    explicit WakeSignal(QObject* context) : _context(context) {}
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    class Awaiter {
    public:
        explicit Awaiter(WakeSignal* signal) : _signal(signal) {}
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle) noexcept;
        void await_resume() const noexcept {}

    private:
        WakeSignal* _signal;
    };

    Awaiter wait() { return Awaiter(this); }
    void wake();
    bool hasWaiter() const { return static_cast<bool>(_waiter); }

private:
    QObject* _context;
    std::coroutine_handle<> _waiter;
    bool _pending = false;
};

} // namespace orbvane
