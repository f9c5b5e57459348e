#pragma once

#include "channel/in_process_messenger.h"
#include "core/diagnostics/error_reporter.h"
#include "core/util/qt_timer_source.h"
#include "tests/support/fake_runner.h"

#include <QString>

#include <memory>

namespace orbvane {
class AppContainer;
}

namespace orbvane::devtool {

class DevtoolContext;

// The app's container over --prefs, its runner played from a script (the
// fake runner's format: method name to {"value": V}, ...), for commands
// that drive the app's logic without a window.
class ScriptedApp {
public:
    // Throws UsageError when SCRIPT is empty, unreadable or malformed.
    ScriptedApp(DevtoolContext& ctx, const QString& script);
    ~ScriptedApp();
    ScriptedApp(const ScriptedApp&) = delete;
    ScriptedApp& operator=(const ScriptedApp&) = delete;

    AppContainer& container() { return *_container; }
    TimerSource& timers() { return _timers; }
    test::FakeRunner& runner() { return _runner; }

    // The runner's calls as JSON lines {"method", "args"} into FILE; an
    // empty name writes nothing.
    void writeCalls(const QString& file) const;

private:
    InProcessMessenger _messenger;
    test::FakeRunner _runner;
    QtTimerSource _timers;
    std::unique_ptr<ErrorReporter> _reporter;
    std::unique_ptr<AppContainer> _container;
};

} // namespace orbvane::devtool
