#include "features/fileserver/file_server_panel_deps.h"

#include "features/providers/app_container.h"

namespace orbvane {

FileServerPanelDeps fileServerPanelDeps(AppContainer& container)
{
    return {.core = container.core(), .activeSlotId = container.activeSlotId()};
}

SlotAccountLookup slotAccountLookup(AppContainer& container)
{
    return [&container](const QString& clientId) -> AccountProvider& { return container.account(clientId); };
}

} // namespace orbvane
