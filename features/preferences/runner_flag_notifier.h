#pragma once

#include "core/util/value_notifier.h"

#include <QCoroTask>

#include <functional>

namespace orbvane {

// An app-wide switch that the runner acts on: set() stores the value, then
// tells the runner, then publishes. A failed store ends set() before the
// runner hears of it and the shown value stays; the runner's own failures
// are swallowed by the channel, so a stored value is always published.
class RunnerFlagNotifier : public ValueNotifier<bool> {
public:
    using Step = std::function<QCoro::Task<void>(bool)>;

    RunnerFlagNotifier(bool initial, Step store, Step tellRunner, QObject* parent = nullptr);

    QCoro::Task<void> set(bool value);

private:
    Step _store;
    Step _tellRunner;
};

} // namespace orbvane
