/*
 * Hands out the few references a file-server panel reads, so that its model does not depend on the
 * whole container.
 */
#include "features/fileserver/file_server_panel_deps.h"

#include "core/app/account_records.h"
#include "features/container/app_container.h"

namespace orbvane {

FileServerPanelDeps fileServerPanelDeps(AppContainer& container)
{
    return {.core = container.core(), .activeSlotId = container.accounts().activeSlotId()};
}

SlotAccountLookup slotAccountLookup(AppContainer& container)
{
    // The container is captured by reference, so the lookup must not be called after the container
    // is gone.
    return [&container](const QString& clientId) -> AccountProvider& { return container.accounts().account(clientId); };
}

} // namespace orbvane
