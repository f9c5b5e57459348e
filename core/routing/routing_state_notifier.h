#pragma once

#include "core/storage/routing_repository.h"
#include "core/util/value_notifier.h"

#include <exception>
#include <functional>

namespace orbvane {

// The base of the routing state: one setting read from the settings
// repository by the build step, then changed only through the subclass's
// methods, which store first and publish after.
//
// A stored value that cannot be read (a damaged rule list, a value of
// another type) does not stop the app: state() rethrows that failure until
// a method stores a new value or rebuild() reads one.
template <typename T>
class RoutingStateNotifier : public ValueNotifier<T> {
public:
    using Build = std::function<T(RoutingRepository&)>;

    const T& state() const
    {
        if (_buildError)
            std::rethrow_exception(_buildError);
        return ValueNotifier<T>::state();
    }

    // Reads the repository again and publishes what it holds.
    void rebuild()
    {
        try {
            publishStored(_build(_repository));
        } catch (...) {
            _buildError = std::current_exception();
            emit this->changed();
        }
    }

protected:
    RoutingStateNotifier(RoutingRepository& repository, Build build, QObject* parent)
        : ValueNotifier<T>(T(), parent), _repository(repository), _build(std::move(build))
    {
        try {
            this->publish(_build(_repository));
        } catch (...) {
            _buildError = std::current_exception();
        }
    }

    RoutingRepository& repository() const { return _repository; }

    // Publishes a value that is stored.
    void publishStored(T value)
    {
        _buildError = nullptr;
        this->publish(std::move(value));
    }

private:
    RoutingRepository& _repository;
    Build _build;
    std::exception_ptr _buildError;
};

} // namespace orbvane
