#pragma once

#include "app/app_library.h"
#include "runner/helper_layout.h"

#include <QMainWindow>

#include <functional>
#include <memory>

namespace orbvane {

class AppBiometrics;
class AppWindow;
class Authenticator;
class InProcessMessenger;
class LoginItem;
class RunnerDefaults;
class VpnChannel;
class WindowChannel;

// What the main window is built over; the process passes the user's files,
// tests pass their own.
struct MainWindowDependencies {
    // Carries the channels: the app library uses its app end, the runner
    // its platform end. Must outlive the window.
    InProcessMessenger& messenger;
    RunnerDefaults& defaults;
    const LoginItem& loginItem;
    AppLibraryOptions library;
    // Where the helper daemon is installed and reached.
    HelperLayout helper = {};
    // What the quit shortcut does; the application's quit when empty.
    std::function<void()> quit = {};
};

// The application's one main window. Hosts the app library's root view and
// creates the runner's channels; it exists for the whole run and closing it
// only hides it. It comes back where it was last left (kept in the runner's
// settings, kept within the screen), and Ctrl+Q quits the application.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(MainWindowDependencies dependencies, QWidget* parent = nullptr);
    ~MainWindow() override;

    AppLibrary& appLibrary() const { return *_appLibrary; }
    VpnChannel& vpnChannel() const { return *_vpnChannel; }
    // This window over the "orbvane/vpn" channel, for whatever raises it.
    AppWindow& appWindow() const { return *_appWindow; }
    // Ctrl+Q (the platform's Quit keys) while the window is active.
    QAction* quitAction() const { return _quitAction; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void restorePlacement();
    void savePlacement();

    RunnerDefaults& _defaults;
    QAction* _quitAction = nullptr;
    std::unique_ptr<AppLibrary> _appLibrary;
    std::unique_ptr<VpnChannel> _vpnChannel;
    std::unique_ptr<WindowChannel> _windowChannel;
    std::unique_ptr<AppWindow> _appWindow;
    std::unique_ptr<Authenticator> _authenticator;
    std::unique_ptr<AppBiometrics> _biometrics;
};

} // namespace orbvane
