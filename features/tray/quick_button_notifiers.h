#pragma once

#include "features/tray/quick_button_notifier.h"

#include <array>
#include <memory>

namespace orbvane {

class ActiveSlotIdNotifier;
class ButtonsPlaceNotifier;
class FolderLauncherButtonNotifier;
class RoutingRepository;
class VpnPlatformChannel;

// The active slot's switches of the floating quick buttons and of the
// folder launcher, which reload when the active slot changes, and where the
// buttons live. The arguments must outlive it.
class QuickButtonNotifiers {
public:
    QuickButtonNotifiers(RoutingRepository& routing, VpnPlatformChannel& channel, ActiveSlotIdNotifier& activeSlotId);
    ~QuickButtonNotifiers();
    QuickButtonNotifiers(const QuickButtonNotifiers&) = delete;
    QuickButtonNotifiers& operator=(const QuickButtonNotifiers&) = delete;

    QuickButtonNotifier& quickButton(QuickButtonNotifier::Kind kind)
    {
        return *_quickButtons.at(static_cast<std::size_t>(kind));
    }
    FolderLauncherButtonNotifier& folderLauncherButton() { return *_folderLauncherButton; }
    // Where the quick buttons live ("float", "tray", "both").
    ButtonsPlaceNotifier& buttonsPlace() { return *_buttonsPlace; }

private:
    // Declared in the order of construction.
    std::array<std::unique_ptr<QuickButtonNotifier>, 7> _quickButtons;
    std::unique_ptr<FolderLauncherButtonNotifier> _folderLauncherButton;
    std::unique_ptr<ButtonsPlaceNotifier> _buttonsPlace;
};

} // namespace orbvane
