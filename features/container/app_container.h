#pragma once

// The app's container: the one place that builds the screens' services and
// state holders, once, in dependency order, over the core (CoreServices and
// the CoreGraph built first). Everything lives as long as the container.
// How to add to it:
//
// - A core object is built in core (CoreServices or CoreGraph); call sites
//   reach it through core() or graph().
// - A screen's service or notifier belongs to its area's bundle (a class in
//   the area's folder that builds and owns them, handed out here by
//   reference); a new bundle is a member of the container's Impl, declared
//   in construction order. Nothing else creates one; no screen keeps a copy.
// - "Watching" another provider is a Qt connection to its changed(), made
//   where the watcher is built (see QuickButtonNotifiers, and the active
//   account following the active slot in app_container.cpp).
// - An asynchronous value is a FutureProvider<T>; one instance per key is a
//   ProviderFamily (core/util).

#include "core/capture/clipboard_paste_queue.h"
#include "features/routing/routing_screen_memory.h"
#include "features/screens/platform.h"
#include "features/shell/app_back_handler_slot.h"

#include <memory>

namespace orbvane {

class AccountRecords;
class AppPreferenceNotifiers;
class CaptureState;
class ChannelMessenger;
class CoreGraph;
class CoreServices;
class ErrorReporter;
class FileManagerState;
class HomeSessionService;
class MockLocationServices;
class OwnServerPorts;
class QuickButtonNotifiers;
class SecurityServices;
class ShellServices;
class SystemMessageNotifier;
class TimerSource;
class VpnActionFlags;
class WebDavClientProvider;

class AppContainer {
public:
    // `core`, `messenger` (the app's end), the error reporter made before
    // everything else and the timers must outlive the container.
    AppContainer(CoreServices& core, ChannelMessenger& messenger, ErrorReporter& reporter, TimerSource& timers);
    ~AppContainer();
    AppContainer(const AppContainer&) = delete;
    AppContainer& operator=(const AppContainer&) = delete;

    CoreServices& core() { return _core; }
    // The core objects over the runner's channel: the routing state, the
    // tunnel, the own servers, the update check, the slot autostart.
    CoreGraph& graph();
    // The app's end of the runner's channels.
    ChannelMessenger& messenger() { return _messenger; }
    // The run's error log; its UI generation rebuilds the page tree.
    ErrorReporter& errorReporter() { return _reporter; }
    // The run's timers (a manual clock's in tests).
    TimerSource& timers() { return _timers; }
    // Every side effect of the screens outside the window: Qt's desktop
    // services unless a test or the devtool put another in its place.
    Platform& platform();
    void setPlatform(std::unique_ptr<Platform> platform);

    // --- the screens' state, by area ----------------------------------------
    VpnActionFlags& vpnFlags();
    ShellServices& shell();
    SecurityServices& security();
    // The current page's Back handler, asked before the shell navigates.
    AppBackHandlerSlot& appBackHandler();
    FileManagerState& fileManager();
    // The active slot and the account server's records; the active account
    // and the device record follow the active slot.
    AccountRecords& accounts();
    // The service's message; the home screen fetches it when shown.
    SystemMessageNotifier& systemMessage();
    // Follow the active slot.
    QuickButtonNotifiers& quickButtons();
    CaptureState& captureState();
    AppPreferenceNotifiers& preferenceNotifiers();
    MockLocationServices& mockLocationServices();
    OwnServerPorts& ownServerPorts();
    // The routing page's query and system-app flag, kept for the run.
    RoutingScreenMemory& routingScreenMemory();
    // The app's one queue of clipboard pastes: each starts once the one
    // before, from any screen or the tray, has finished.
    ClipboardPasteQueue& clipboardPasteQueue();
    // The active slot's saved WebDAV connections (made on first use).
    WebDavClientProvider& webDavClient();
    // The home session (auto-connect, health probe and reconnect, account
    // and server sync) for the whole run; the home page only shows it.
    HomeSessionService& homeSession();
    // Whether the app's home session runs: on in the app, where it starts
    // on the event loop's first turn after the container is built; turned
    // off right after building where pages are only looked at or driven
    // alone (the devtool, the screen tests), whose runs end before the
    // session's network work would.
    bool runsForegroundSession() const;
    void setRunsForegroundSession(bool runs);

private:
    struct Impl;

    CoreServices& _core;
    ChannelMessenger& _messenger;
    ErrorReporter& _reporter;
    TimerSource& _timers;
    std::unique_ptr<Impl> _impl;
};

} // namespace orbvane
