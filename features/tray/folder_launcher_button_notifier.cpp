/*
 * Derives the runner's folder buttons from the repository on every sync. The notifier's own bool
 * is just the active slot's switch and plays no part in what is sent.
 */
#include "features/tray/folder_launcher_button_notifier.h"

#include "core/storage/routing_repository.h"
#include "core/vpn/vpn_platform_channel.h"

namespace orbvane {

FolderLauncherButtonNotifier::FolderLauncherButtonNotifier(RoutingRepository& routing, VpnPlatformChannel& channel,
                                                           QObject* parent)
    : ValueNotifier<bool>(routing.getFolderLauncher(), parent), _routing(routing), _channel(channel)
{
}

void FolderLauncherButtonNotifier::reload()
{
    publish(_routing.getFolderLauncher());
}

// With the place ruling floating buttons out, or with no flagged slot, this is the default
// payload: disabled, no targets, accounts 1. The real account count goes out only with targets.
FolderLauncherButtonNotifier::Payload FolderLauncherButtonNotifier::payload()
{
    if (!_routing.floatingButtonsAllowed())
        return {};
    QVariantList targets = _routing.folderLauncherSlots();
    if (targets.isEmpty())
        return {};
    return {true, std::move(targets), _routing.accountCount()};
}

QCoro::Task<void> FolderLauncherButtonNotifier::syncOverlay()
{
    reload();
    const Payload sent = payload();
    auto sending = _channel.setFolderLauncherOverlay(sent.enabled, sent.targets, sent.accounts);
    co_await std::move(sending);
}

} // namespace orbvane
