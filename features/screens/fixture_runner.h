#pragma once

#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

namespace orbvane {

// The runner's side of a fixture's run: a stand-in that answers the app's
// channels from a script (the devtool and the tests play one over the
// in-process messenger).
class FixtureRunner {
public:
    virtual ~FixtureRunner() = default;

    // Answers of the runner's methods: method name to {"value": V},
    // {"error": {"code", "message"}}, {"missing": true} or a list of these
    // used in turn, each with an optional "delayMs". Throws FormatError when
    // the script is malformed.
    virtual void script(const nlohmann::ordered_json& script) = 0;
    // Sends WORD as a status event once the app listens for them.
    virtual QCoro::Task<void> pushStatus(QString word) = 0;
};

} // namespace orbvane
