/*
 * Builds the shell's router, link receiver and appearance sync, the latter two on one messenger.
 */
#include "features/shell/shell_services.h"

#include "features/router/app_router.h"
#include "features/router/deep_link_receiver.h"
#include "features/shell/window_appearance_sync.h"

namespace orbvane {

ShellServices::ShellServices(ChannelMessenger& messenger)
    : _router(std::make_unique<AppRouter>()), _deepLinks(std::make_unique<DeepLinkReceiver>(messenger, *_router)),
      _windowAppearance(std::make_unique<WindowAppearanceSync>(messenger))
{
}

// Defaulted here, where the three held types are complete, as unique_ptr needs to delete them.
ShellServices::~ShellServices() = default;

} // namespace orbvane
