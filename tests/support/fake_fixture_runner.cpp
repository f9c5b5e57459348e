/*
 * Passes a script on to the fake runner, and holds a status event back by polling every 5 ms until
 * the app's subscription has arrived or the deadline has passed.
 */
#include "tests/support/fake_fixture_runner.h"

#include <QCoroTimer>
#include <QDeadlineTimer>

#include <chrono>

namespace orbvane::test {

void FakeFixtureRunner::script(const nlohmann::ordered_json& script)
{
    _runner.load(script);
}

QCoro::Task<void> FakeFixtureRunner::pushStatus(QString word)
{
    using namespace std::chrono_literals;
    // The app's subscription travels through the messenger's queue.
    const QDeadlineTimer deadline(10s);
    while (!_runner.statusListening() && !deadline.hasExpired())
        co_await QCoro::sleepFor(5ms);
    _runner.pushStatus(word);
}

} // namespace orbvane::test
