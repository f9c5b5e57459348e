/*
 * Has the controller switch first, then looks the returned id up in the published list to name the
 * server in the message. An id missing from the list still gets a generic text.
 */
#include "core/vpn/rotate_default_server.h"

#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_controller.h"

namespace orbvane {

QCoro::Task<QString> rotateDefaultServer(VpnController& controller, ServersNotifier& servers)
{
    auto rotating = controller.rotateToNextForeignServer();
    const std::optional<QString> now = co_await std::move(rotating);
    if (!now)
        co_return QStringLiteral("Нет другого доступного сервера");
    for (const Server& server : servers.state()) {
        if (serverId(server) == *now)
            co_return QStringLiteral("Переключаю на «%1»…").arg(serverName(server));
    }
    co_return QStringLiteral("Переключаю на другой сервер…");
}

} // namespace orbvane
