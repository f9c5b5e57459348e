#pragma once

#include "channel/in_process_messenger.h"
#include "core/util/qt_timer_source.h"
#include "features/tray/tray_hooks.h"
#include "l10n/app_localizations.h"
#include "tests/support/fake_runner.h"
#include "tools/devtool/printing_messenger.h"

#include <QStackedWidget>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <memory>

namespace orbvane {
class AppContainer;
class CoreServices;
class ErrorReporter;
class PageStack;
class SnackBarHost;
class ThemeScope;
struct ScreenContext;
} // namespace orbvane

namespace orbvane::devtool {

class DevtoolContext;

// The app's container over --prefs and --keychain for the tray commands,
// its runner played from a script (the fake runner's format), the capture
// services from another (test::ScriptedCaptureServices; none: not
// available), the account server at --api-bases or unreachable, and a
// stand-in for the shown screen offscreen (a snack-bar host, a page stack,
// the router). Prints JSON lines on standard output: each runner call
// {"runner":METHOD,"args":ARGS}, each operation {"op":NAME,...} and each
// notice {"notice":KEY,"where":"snack"|"runner"} (see hooks()).
class TrayStage {
public:
    // Throws UsageError for a missing or malformed script.
    TrayStage(DevtoolContext& ctx, const QString& runnerScript, const QString& captureScript, const QString& apiBases);
    ~TrayStage();
    TrayStage(const TrayStage&) = delete;
    TrayStage& operator=(const TrayStage&) = delete;

    AppContainer& container() { return *_container; }
    test::FakeRunner& runner() { return _runner; }
    const ScreenContext* screen() const { return _screen.get(); }
    ShellLookup shellLookup() const;
    const TrayHooks& hooks() const { return _hooks; }
    // Runner calls are printed from now on (the set-up's are not).
    void startPrinting() { _printing = true; }
    void print(const nlohmann::ordered_json& line);
    // Runs queued work until nothing waits on the runner or the network.
    void settle();

private:
    DevtoolContext& _ctx;
    bool _printing = false;
    std::unique_ptr<CoreServices> _core;
    InProcessMessenger _messenger;
    test::FakeRunner _runner;
    std::unique_ptr<PrintingMessenger> _appEnd;
    QtTimerSource _timers;
    std::unique_ptr<ErrorReporter> _reporter;
    std::unique_ptr<AppContainer> _container;
    TrayHooks _hooks;
    QWidget _window;
    std::unique_ptr<ThemeScope> _theme;
    std::unique_ptr<SnackBarHost> _snackBars;
    QStackedWidget* _stack;
    std::unique_ptr<PageStack> _pages;
    std::unique_ptr<AppLocalizations> _texts;
    std::unique_ptr<ScreenContext> _screen;
};

} // namespace orbvane::devtool
