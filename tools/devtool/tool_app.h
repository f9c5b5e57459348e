#pragma once

#include "channel/in_process_messenger.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/network/billing_api_options.h"
#include "core/util/qt_timer_source.h"
#include "l10n/app_localizations.h"
#include "tests/support/fake_runner.h"

#include <QString>

#include <memory>
#include <optional>

namespace orbvane {
class AppContainer;
} // namespace orbvane

namespace orbvane::devtool {

class DevtoolContext;

// The app's container over --prefs and --keychain for the commands that
// drive a screen's logic without its page: the runner played from a
// script (none: every method answers as missing), a recording platform,
// no account record for the active slot, and the account server at BILLING
// (none: unreachable, so nothing leaves the machine).
class ToolApp {
public:
    ToolApp(DevtoolContext& ctx, const QString& fakeRunner, const std::optional<QString>& language,
            std::optional<BillingApiOptions> billing = std::nullopt);
    ~ToolApp();
    ToolApp(const ToolApp&) = delete;
    ToolApp& operator=(const ToolApp&) = delete;

    AppContainer& container() { return *_container; }
    CoreServices& core() { return _core; }
    const AppLocalizations& texts() const { return _texts; }
    test::FakeRunner& runner() { return _runner; }

    // Waits (up to 3 s) for the runner's first status, which the tunnel's
    // checks read.
    void awaitFirstStatus(DevtoolContext& ctx);
    // The runner's calls as JSON lines into FILE (nothing for an empty name).
    void writeCalls(const QString& file) const;

private:
    CoreServices _core;
    InProcessMessenger _messenger;
    test::FakeRunner _runner;
    QtTimerSource _timers;
    std::unique_ptr<ErrorReporter> _reporter;
    std::unique_ptr<AppContainer> _container;
    AppLocalizations _texts;
};

} // namespace orbvane::devtool
