#include "core/routing/boot_vpn_notifier.h"

#include "core/vpn/vpn_platform_channel.h"

namespace orbvane {

BootVpnNotifier::BootVpnNotifier(VpnPlatformChannel& channel, QObject* parent)
    : ValueNotifier(std::nullopt, parent), _channel(channel)
{
}

QCoro::Task<BootVpnStatus> BootVpnNotifier::refresh()
{
    try {
        auto asked = _channel.getBootVpn();
        const BootVpnStatus status = co_await std::move(asked);
        _error = nullptr;
        publish(status);
        co_return status;
    } catch (...) {
        _error = std::current_exception();
    }
    emit changed();
    std::rethrow_exception(_error);
}

} // namespace orbvane
