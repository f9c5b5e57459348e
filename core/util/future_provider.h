#pragma once

#include "core/util/async_value.h"
#include "core/util/value_notifier.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <utility>

namespace orbvane {

// A value computed by a coroutine on first use and kept: state() starts the
// computation and reports it (loading, value, error); future() waits for
// it, so every waiter shares one computation; invalidate() computes again
// while the previous value stays visible. changed() follows every new
// state once the first computation has started.
template <typename T>
class FutureProvider : public NotifierBase {
public:
    using Compute = std::function<QCoro::Task<T>()>;

    explicit FutureProvider(Compute compute, QObject* parent = nullptr)
        : NotifierBase(parent), _compute(std::move(compute))
    {
    }

    const AsyncValue<T>& state()
    {
        if (!_started)
            start();
        return _value;
    }

    // The value, or the computation's exception. The provider must outlive
    // the wait (the container's providers live for the whole run).
    QCoro::Task<T> future()
    {
        state();
        while (_value.isLoading()) {
            auto next = qCoro(this, &NotifierBase::changed);
            co_await next;
        }
        if (_value.hasError())
            std::rethrow_exception(_value.error());
        co_return *_value.value();
    }

    // Computes again when the value was ever asked for; a provider nobody
    // used stays untouched until its first use.
    void invalidate()
    {
        if (!_started)
            return;
        start();
        emit changed();
    }

private:
    void start()
    {
        _started = true;
        _value = AsyncValue<T>::loading(_value.value());
        run(QPointer<FutureProvider>(this), ++_generation);
    }

    // Takes the provider weakly: a result that arrives after the provider
    // is gone, or after a newer computation started, is dropped.
    static QCoro::Task<void> run(QPointer<FutureProvider> self, quint64 generation)
    {
        std::optional<AsyncValue<T>> outcome;
        try {
            auto computing = self->_compute();
            outcome = AsyncValue<T>::data(co_await computing);
        } catch (...) {
            if (self)
                outcome = AsyncValue<T>::error(std::current_exception(), self->_value.value());
        }
        if (!self || generation != self->_generation)
            co_return;
        self->_value = std::move(*outcome);
        emit self->changed();
    }

    Compute _compute;
    AsyncValue<T> _value = AsyncValue<T>::loading();
    bool _started = false;
    quint64 _generation = 0;
};

} // namespace orbvane
