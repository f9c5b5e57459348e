/*
 * Flips a file server's relay access, starting the server first if it is down, and reports each
 * operation to the hooks just before making it.
 */
#include "features/tray/remote_access_toggle.h"

#include "core/fileserver/file_server_controller.h"
#include "core/util/log_categories.h"

namespace orbvane {

QCoro::Task<void> toggleRemoteAccess(FileServerController& server, TrayHooks hooks)
{
    if (!server.state().running) {
        hooks.operation(QStringLiteral("start"), {{"clientId", server.slotId()}});
        try {
            auto starting = server.start();
            co_await std::move(starting);
        } catch (const std::exception& error) {
            qCInfo(lcApp, "file server of %s did not start: %s", qPrintable(server.slotId()), error.what());
        }
    }
    // Read again, because a start may have failed and been logged above.
    if (!server.state().running)
        co_return;
    // Taken after the start, so the flip works from the configuration in force now.
    const bool on = !server.state().config.remoteEnabled;
    hooks.operation(QStringLiteral("setRemoteEnabled"), {{"clientId", server.slotId()}, {"value", on}});
    auto switching = server.setRemoteEnabled(on, true);
    co_await std::move(switching);
}

} // namespace orbvane
