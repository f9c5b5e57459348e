#pragma once

#include <memory>

namespace orbvane {

class AppRouter;
class ChannelMessenger;
class DeepLinkReceiver;
class WindowAppearanceSync;

// The shell's end of the runner's window: the router the links the runner
// hands over navigate, and the window's appearance. `messenger` must
// outlive it.
class ShellServices {
public:
    explicit ShellServices(ChannelMessenger& messenger);
    ~ShellServices();
    ShellServices(const ShellServices&) = delete;
    ShellServices& operator=(const ShellServices&) = delete;

    // Links the runner hands over ("orbvane/links") navigate it.
    AppRouter& router() { return *_router; }
    // "setBrightness" to the runner's window when the theme's brightness flips.
    WindowAppearanceSync& windowAppearance() { return *_windowAppearance; }

private:
    // Declared in the order of construction.
    std::unique_ptr<AppRouter> _router;
    std::unique_ptr<DeepLinkReceiver> _deepLinks;
    std::unique_ptr<WindowAppearanceSync> _windowAppearance;
};

} // namespace orbvane
