#pragma once

#include "core/app/core_services.h"
#include "core/util/qt_timer_source.h"
#include "features/tray/tray_hooks.h"

#include <functional>
#include <memory>

namespace orbvane {

class AppContainer;
class CaptureServices;
class ChannelMessenger;
class ErrorReporter;

// How a headless entry builds its app.
struct HeadlessOptions {
    // The services' options (preference store, keychain, folders); empty:
    // the user's own, as the app's start-up opens them.
    std::function<CoreServicesOptions()> services;
    // The capture services; empty: none available.
    std::function<std::unique_ptr<CaptureServices>()> capture;
    // Watches the operations the entry starts.
    TrayHooks hooks;
};

// The provider container of one headless entry: built as the app's start-up
// builds it, over the preference store, with the host's messenger in place
// of the runner's. No view is shown. Lives on the event loop.
class HeadlessApp {
public:
    HeadlessApp(ChannelMessenger& host, const HeadlessOptions& options);
    ~HeadlessApp();
    HeadlessApp(const HeadlessApp&) = delete;
    HeadlessApp& operator=(const HeadlessApp&) = delete;

    AppContainer& container() { return *_container; }
    CoreServices& core() { return *_core; }

private:
    QtTimerSource _timers;
    std::unique_ptr<CoreServices> _core;
    std::unique_ptr<ErrorReporter> _reporter;
    std::unique_ptr<AppContainer> _container;
};

} // namespace orbvane
