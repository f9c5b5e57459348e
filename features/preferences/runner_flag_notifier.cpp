/*
 * Runs the two steps given at construction strictly one after the other and publishes the value
 * last, so listeners hear of it only when both have finished.
 */
#include "features/preferences/runner_flag_notifier.h"

namespace orbvane {

RunnerFlagNotifier::RunnerFlagNotifier(bool initial, Step store, Step tellRunner, QObject* parent)
    : ValueNotifier(initial, parent), _store(std::move(store)), _tellRunner(std::move(tellRunner))
{
}

QCoro::Task<void> RunnerFlagNotifier::set(bool value)
{
    auto storing = _store(value);
    co_await storing;
    auto telling = _tellRunner(value);
    co_await telling;
    publish(value);
}

} // namespace orbvane
