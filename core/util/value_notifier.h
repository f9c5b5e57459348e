#pragma once

#include <QObject>

#include <utility>

namespace orbvane {

// The signal every notifier shares; a template cannot declare signals itself.
class NotifierBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // After every publish, whether or not the value differs.
    void changed();
};

// A notifier: one published value and a changed() after each update. The
// subclass owns the ways a value may change (it persists first, then
// publishes), so publish() is only theirs.
template <typename T>
class ValueNotifier : public NotifierBase {
public:
    const T& state() const { return _state; }

protected:
    explicit ValueNotifier(T initial = T(), QObject* parent = nullptr)
        : NotifierBase(parent), _state(std::move(initial))
    {
    }

    void publish(T value)
    {
        _state = std::move(value);
        emit changed();
    }

private:
    T _state;
};

} // namespace orbvane
