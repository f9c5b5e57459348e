#pragma once

#include "features/screens/fixture_runner.h"
#include "tests/support/fake_runner.h"

namespace orbvane::test {

// A fixture's runner played by a fake runner: the "runner" section scripts
// it and "vpnStatus" pushes its status event.
class FakeFixtureRunner : public FixtureRunner {
public:
    explicit FakeFixtureRunner(FakeRunner& runner) : _runner(runner) {}

    void script(const nlohmann::ordered_json& script) override;
    // Waits up to 10 s for the app to listen; sends the event either way.
    QCoro::Task<void> pushStatus(QString word) override;

private:
    FakeRunner& _runner;
};

} // namespace orbvane::test
