#pragma once

#include <exception>
#include <optional>
#include <utility>

namespace orbvane {

// The state of a value that arrives asynchronously: loading, a value or an
// error. While it reloads, and after a reload failed, the previous value is
// still there, so a view keeps showing it under a progress mark or an error
// line instead of going blank.
template <typename T>
class AsyncValue {
public:
    static AsyncValue loading(std::optional<T> previous = std::nullopt)
    {
        return AsyncValue(Phase::loading, std::move(previous), nullptr);
    }
    static AsyncValue data(T value) { return AsyncValue(Phase::data, std::move(value), nullptr); }
    static AsyncValue error(std::exception_ptr error, std::optional<T> previous = std::nullopt)
    {
        return AsyncValue(Phase::error, std::move(previous), std::move(error));
    }

    bool isLoading() const { return _phase == Phase::loading; }
    bool hasError() const { return _phase == Phase::error; }
    // True for a value, and for a previous value kept while loading or
    // after an error.
    bool hasValue() const { return _value.has_value(); }
    const std::optional<T>& value() const { return _value; }
    const std::exception_ptr& error() const { return _error; }

private:
    enum class Phase { loading, data, error };

    AsyncValue(Phase phase, std::optional<T> value, std::exception_ptr error)
        : _phase(phase), _value(std::move(value)), _error(std::move(error))
    {
    }

    Phase _phase;
    std::optional<T> _value;
    std::exception_ptr _error;
};

} // namespace orbvane
